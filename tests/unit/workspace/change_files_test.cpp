/*
 * Covers the naming scheme of staged change files: a template filled with an alias, then "|" and a
 * batch number where one applies. Names are formed, parsed back, refused when the number is
 * unusable, and finally looked up on disk. Forming and parsing must stay inverse, since alias and
 * batch are recovered from the file name alone.
 */
#include "workspace/change_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/ds_error.h"
#include "core/site_config.h"
#include "support/user_error.h"

namespace fs = std::filesystem;

namespace ds::workspace {
namespace {

const std::string kDigest = "0123456789abcdef0123456789abcdef";

TEST(ChangeFiles, NamesAreFormedAndReadBack) {
    struct Case {
        std::string name_template, alias;
        std::optional<long long> batch;
        std::string name;
    };
    // The batch is zero-padded to eight digits, so 3 becomes 00000003, but 123456789 keeps all
    // nine.
    const Case cases[] = {
        {SiteConfig::RAW_DATA_CHANGE_FILE, "logic", 0, "raw-data.jsonl-logic|00000000"},
        {SiteConfig::RAW_DATA_CHANGE_FILE, "logic", 3, "raw-data.jsonl-logic|00000003"},
        {SiteConfig::RAW_DATA_ANNOTATION_CHANGE_FILE, kDigest, 123456789,
         "raw-data-annotation-result.jsonl-" + kDigest + "|123456789"},  // padded, never cut
        {SiteConfig::RAW_DATA_MD5_CHANGE_FILE, kDigest, std::nullopt, "raw-data-md5.jsonl-" + kDigest},
        {SiteConfig::EXTRA_DATA_CHANGE_FILE, "x", 1, "extra-data.jsonl"},  // no slot, no suffix
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cache_file_name(c.name_template, c.alias, c.batch), c.name);
        // Only names with a "|" can be read back; the extra-data case has a batch, yet its name
        // does not carry it.
        if (c.batch && c.name.find('|') != std::string::npos) {
            auto [alias, batch] = get_alias_and_batch_no_by_cache_file("/ws/.ds_cache/changes/v1/" + c.name);
            EXPECT_EQ(alias, c.alias);
            EXPECT_EQ(batch, *c.batch);
        }
    }
}

TEST(ChangeFiles, NameWithoutBatchNumberIsRefused) {
    // Covers a missing "|", nothing after it, and digits followed by other text.
    for (const char* name :
         {"raw-data-md5.jsonl-logic", "extra-data.jsonl", "raw-data.jsonl-logic|", "raw-data.jsonl-a|1x"})
        EXPECT_THROW(get_alias_and_batch_no_by_cache_file(name), DsError) << name;
    EXPECT_EQ(test::user_error([] { batch_of_file("/s/raw-data.jsonl-logic|"); }),
              "暂存文件名称异常:/s/raw-data.jsonl-logic|");
    EXPECT_EQ(batch_of_file(batch_file_path("/s", SiteConfig::RAW_DATA_CHANGE_FILE, kDigest, 42)), 42);
}

TEST(ChangeFiles, FilesByAliasSelectsTemplateAndAlias) {
    // The process id keeps simultaneous runs apart, and the removal clears leftovers of an earlier
    // run with the same id.
    fs::path dir = fs::temp_directory_path() / ("ws_alias_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string other = "ffffffffffffffffffffffffffffffff";
    // Batch 1 is created before batch 0, and the md5 and rm files share the "raw-data" beginning,
    // so the lookup must match the whole template and give a fixed order.
    for (const std::string& name : std::vector<std::string>{
             "raw-data.jsonl-" + kDigest + "|00000001", "raw-data.jsonl-" + kDigest + "|00000000",
             "raw-data.jsonl-" + other + "|00000000", "raw-data.jsonl-logic|00000000",
             "raw-data-md5.jsonl-" + kDigest + "|00000000", "raw-data-rm.jsonl-x", std::string("ds-annotation.jsonl")})
        std::ofstream(dir / name) << "";
    auto names = [&](const std::string& alias) {
        std::vector<std::string> out;
        for (const auto& p : files_by_alias_in(dir.string(), SiteConfig::RAW_DATA_CHANGE_FILE, alias))
            out.push_back(fs::path(p).filename().string());
        return out;
    };
    EXPECT_EQ(names(kDigest), (std::vector<std::string>{"raw-data.jsonl-" + kDigest + "|00000000",
                                                        "raw-data.jsonl-" + kDigest + "|00000001"}));
    // "*" stands for every alias, but still for this template only.
    EXPECT_EQ(names("*"), (std::vector<std::string>{
                              "raw-data.jsonl-" + kDigest + "|00000000", "raw-data.jsonl-" + kDigest + "|00000001",
                              "raw-data.jsonl-" + other + "|00000000", "raw-data.jsonl-logic|00000000"}));
    // An empty alias selects nothing; it does not act like "*".
    EXPECT_TRUE(names("").empty());
    fs::remove_all(dir);
}

}  // namespace
}  // namespace ds::workspace
