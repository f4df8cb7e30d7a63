/*
 * Checks the readers and checks applied to input files: JSON texts, files with one JSON value per
 * line, plain lists, paths, dotted lookups and the dataset file. Each test writes its own small
 * files through the fixture's write, which returns the full path to hand on. Mistakes are compared
 * by the text the user sees.
 */
#include "staging/file_utils.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "core/ds_error.h"
#include "staging/input_files.h"
#include "staging/sample_pipeline_lines.h"
#include "support/user_error.h"

namespace ds::staging {
namespace {

namespace fs = std::filesystem;

class FileUtils : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's files.
        dir_ = fs::temp_directory_path() / ("ds_file_utils_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(const std::string& name, const std::string& content) {
        // Binary mode keeps \r and \r\n as given on every platform. The temporary stream closes at
        // the end of the statement, so the file is complete before its path is returned.
        std::ofstream(dir_ / name, std::ios::binary) << content;
        return (dir_ / name).string();
    }

    fs::path dir_;
};

TEST_F(FileUtils, ToJsonNamesTheFileOnlyWhenGiven) {
    // The first two are valid JSON but not objects, so they are refused as well. The content is
    // quoted trimmed, and without a file name its place in the message stays blank.
    const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
        {{"  [1, 2]  ", ""}, "json转换失败  内容:[1, 2]"},
        {{"\"text\"", ""}, "json转换失败  内容:\"text\""},
        {{"{\"a\": 1,", "ds.json"}, "json转换失败 文件：ds.json 内容:{\"a\": 1,"},
        {{"", "x.jsonl"}, "json转换失败 文件：x.jsonl 内容:"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(test::user_error([&] { to_json(input.first, input.second); }), expected);
    EXPECT_EQ(to_json(" {\"b\": 2, \"a\": 1}\r\n").dump(), R"({"b":2,"a":1})");  // key order kept
}

TEST_F(FileUtils, ReadFileSplitsAtEveryLineEndAndRefusesBlankLines) {
    // The text mixes \r\n, a lone \r and \n, and its last line has blanks around it and no end,
    // which still makes four values.
    auto values = read_file(write("mixed.jsonl", "{\"a\": 1}\r\n{\"a\": 2}\r{\"a\": 3}\n  {\"a\": 4}  "));
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[3]["a"], 4);

    std::string blank = write("blank.jsonl", "{\"a\": 1}\n\n{\"a\": 2}\n");
    EXPECT_EQ(
        test::user_error([&] { read_file(blank); }).rfind("解析文件时出错:第2行: parse error at line 1, column 1", 0),
        0u);
    // 2e555 is beyond the largest double, about 1.8e308, and must be refused with its line number,
    // not stored as infinity.
    std::string overflow = write("overflow.jsonl", "{\"a\": 1}\n{\"duration\": 2e555}\n");
    EXPECT_EQ(test::user_error([&] { read_file(overflow); }), "解析文件时出错:第2行: number overflow parsing '2e555'");
    EXPECT_EQ(test::user_error([&] { read_file((dir_ / "none").string()); }), "文件不存在:" + (dir_ / "none").string());
    EXPECT_TRUE(read_file(write("empty.jsonl", "")).empty());
}

TEST_F(FileUtils, ReadLinesAndCountLines) {
    std::string path = write("lines.txt", " a \n\n b\r\nc");
    EXPECT_EQ(read_lines(path), (std::vector<std::string>{"a", "b", "c"}));
    // With false the blank line is kept, but the lines are still trimmed.
    EXPECT_EQ(read_lines(path, false), (std::vector<std::string>{"a", "", "b", "c"}));
    // Blank lines and an unended last line count, giving 4. A final \n starts no further line, so
    // the next file has 2.
    EXPECT_EQ(count_text_lines(path), 4);
    EXPECT_EQ(count_text_lines(write("trailing.txt", "a\nb\n")), 2);
    EXPECT_EQ(count_text_lines(write("none.txt", "")), 0);
}

TEST_F(FileUtils, PathChecks) {
    std::string file = write("present.txt", "x");
    EXPECT_TRUE(check_file_path(file));
    // Directories pass as well. A missing path gives false, or an error when the second argument
    // is true.
    EXPECT_TRUE(check_file_path(dir_.string()));
    EXPECT_FALSE(check_file_path(file + ".no"));
    EXPECT_EQ(test::user_error([&] { check_file_path(file + ".no", true); }), "文件不存在：" + file + ".no");
    EXPECT_EQ(test::user_error([&] {
                  check_file_paths({file, file + ".no"});
              }),
              "文件不存在，请校验路径是否正确：" + file + ".no");
    // Stars at either end are taken off before the path is looked up, but the message below shows
    // the path as typed.
    EXPECT_NO_THROW(check_paths({"*" + dir_.string() + "*", file + "**"}));
    EXPECT_EQ(test::user_error([&] { check_paths({dir_.string() + "/gone*"}); }),
              "文件/文件夹不存在，请校验路径是否正确：" + dir_.string() + "/gone*");
}

TEST_F(FileUtils, PathGetDescendsOnlyThroughObjects) {
    util::Json v = util::Json::parse(R"({"audio": {"speech": {"language": "zh", "n": null}}, "list": [1]})");
    ASSERT_NE(path_get(v, "audio.speech.language"), nullptr);
    EXPECT_EQ(*path_get(v, "audio.speech.language"), "zh");
    // A null pointer means the path is missing, while a pointer to a null value means it is there.
    // Callers must test the pointer first.
    EXPECT_TRUE(path_get(v, "audio.speech.n")->is_null());  // present, though null
    EXPECT_EQ(path_get(v, "audio.text"), nullptr);
    // A text has no members to step into, and a number does not index an array, so both lookups
    // find nothing.
    EXPECT_EQ(path_get(v, "audio.speech.language.x"), nullptr);
    EXPECT_EQ(path_get(v, "list.0"), nullptr);
}

TEST_F(FileUtils, DatasetFileUsesItsFirstLineOnly) {
    // The key is the one for type "normal", and its schema asks only for an object, so the
    // refusals below come from the other checks.
    SchemaCatalogue catalogue(util::Json::parse(R"({"dataset_normal__": {"type": "object"}})"));
    // Valid JSON as a whole, but its first line alone is not, and only that line is parsed. The
    // message gives the bare file name, while a missing file is named by its full path.
    std::string spread = write("spread.json", "{\"type\": [\"audio\"],\n \"x\": 1}\n");
    EXPECT_EQ(test::user_error([&] { check_dataset_file(catalogue, "normal", spread, "add"); }),
              "json转换失败 文件：spread.json 内容:{\"type\": [\"audio\"],");
    std::string array = write("array.json", "[{\"type\": [\"audio\"]}]\n");
    EXPECT_EQ(test::user_error([&] { check_dataset_file(catalogue, "normal", array, "add"); }),
              "json转换失败 文件：array.json 内容:[{\"type\": [\"audio\"]}]");
    std::string untyped = write("untyped.json", "{\"a\": 1}\nignored\n");
    EXPECT_EQ(test::user_error([&] { check_dataset_file(catalogue, "normal", untyped, "add"); }),
              "数据集标注必须有type标注");
    EXPECT_EQ(test::user_error([&] { check_dataset_file(catalogue, "normal", spread + ".no", "add"); }),
              "文件不存在，请校验路径是否正确：" + spread + ".no");

    // The file's members replace the base's whole; the base's other members stay.
    std::string good = write("good.json", "{\"type\": [\"audio\"], \"audio\": {\"b\": 2}}\r\nnot json at all\n");
    util::Json base = util::Json::parse(R"({"audio": {"a": 1}, "keep": true})");
    // audio ends as b alone, without the a of the base, and the broken second line causes no error
    // because it is never parsed.
    EXPECT_EQ(check_dataset_file(catalogue, "normal", good, "update", base),
              util::Json::parse(R"({"audio": {"b": 2}, "keep": true, "type": ["audio"]})"));
}

}  // namespace
}  // namespace ds::staging
