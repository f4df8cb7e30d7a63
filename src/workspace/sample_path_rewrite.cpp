/*
 * Moves the attribute.path of the records in a dataset version's sample.jsonl below the current
 * directory. change_sample_files_path builds the file's path from the dataset name and version,
 * and rewrite_sample_file reads it whole, passes its lines one by one through rewrite_sample_line
 * and writes the result back once at the end. A line that cannot be converted is kept as it was,
 * so one bad record does not cost the others.
 */
#include "workspace/sample_path_rewrite.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/console.h"
#include "core/ds_error.h"
#include "util/atomic_file.h"
#include "util/contained_path.h"
#include "util/json_parse.h"
#include "workspace/last_version.h"
#include "workspace/record_fields.h"
#include "workspace/safe_name.h"

namespace fs = std::filesystem;

namespace ds::workspace {
namespace {

bool blank(const std::string& line) { return line.find_first_not_of(" \t\r\n\f\v") == std::string::npos; }

// Lines with their line ends, as a text file reader gives them.
std::vector<std::string> split_keeping_ends(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a line end runs to the end of the text: "a\nb" gives "a\n" and then
        // "b", after which start is 3 and the loop ends.
        if (end == std::string::npos) end = text.size() - 1;
        lines.push_back(text.substr(start, end - start + 1));
        start = end + 1;
    }
    return lines;
}

}  // namespace

std::string rewrite_sample_line(const std::string& line, const std::string& ds_name, const std::string& cwd) {
    if (blank(line)) return line;
    util::Json sample = util::parse_json(line);
    if (!sample.is_object()) throw DsError("不是JSON对象");
    auto attribute = sample.find("attribute");
    if (attribute != sample.end() && attribute->is_object() && attribute->contains("path")) {
        const std::string path = (*attribute)["path"].get<std::string>();
        // The old prefix is dropped up to the first occurrence of the name. With ds_name "cats"
        // and cwd "/home/u", "/mnt/s/cats/raws/1.jpg" becomes "/home/u/cats/raws/1.jpg". A path
        // without the name stays as it is.
        size_t at = path.find(ds_name);
        if (at != std::string::npos) (*attribute)["path"] = (fs::path(cwd) / path.substr(at)).string();
    }
    return util::dump_json(sample, {.ensure_ascii = false}) + "\n";
}

void rewrite_sample_file(const std::string& root, const std::string& file, const std::string& ds_name,
                         const std::string& cwd) {
    std::error_code ec;
    // With ec given, a failed status query counts as a missing file, so both end here without a
    // warning.
    if (!fs::exists(file, ec)) return;
    // A link left by an earlier linked clone would carry the rewrite onto the shared storage.
    if (!util::stays_inside(root, file)) {
        warn_log("写回文件 " + file + " 失败: 该文件经链接指向数据集目录之外，未改动");
        return;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        warn_log("读取文件 " + file + " 失败: " + std::strerror(errno));
        return;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string out;
    for (const std::string& line : split_keeping_ends(text.str())) {
        try {
            out += rewrite_sample_line(line, ds_name, cwd);
        } catch (const std::exception& e) {
            warn_log("处理文件 " + file + " 中的行失败: " + e.what());
            // The original line still has its line end, so the order and number of records stay
            // the same.
            out += line;
        }
    }
    try {
        util::write_file_atomic(file, out);
    } catch (const std::exception& e) {
        warn_log("写回文件 " + file + " 失败: " + e.what());
        return;
    }
    debug_log("已更新文件 " + file + " 中的路径");
}

void change_sample_files_path(const CloneArgs& args, const util::Json& ds) {
    std::error_code ec;
    std::string cwd = fs::current_path(ec).string();  // the directory as it is now, not the cached one
    std::string ds_name = text_member(ds, "dsName");
    auto version = version_name(args.ver);
    if (!version) return;
    fs::path root = fs::path(cwd) / checked_component(ds_name);
    fs::path file = root / "sample_files" / checked_component(*version) / "sample.jsonl";
    rewrite_sample_file(root.string(), file.string(), ds_name, cwd);
}

}  // namespace ds::workspace
