/*
 * Checks the export targets and then writes search results to them page by page. check_save_path
 * runs before the search and settles the final file names. save_index fetches the pages and passes
 * each to write2csv, which appends to the files that have a path. Because of the appending,
 * several save_index calls can build up the same files.
 */
#include "search/search_export.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "core/console.h"
#include "core/ds_error.h"

namespace ds::search {

namespace fs = std::filesystem;

namespace {

constexpr long long kScrollPage = 10000;

bool writable(const std::string& path) { return ::access(path.c_str(), W_OK) == 0; }

void check_directory(const std::string& dir) {
    std::error_code ec;
    // With an error code the test returns false instead of throwing, so a path that cannot be
    // examined gets this message as well.
    if (!fs::is_directory(dir, ec)) throw DsError("文件夹不存在：" + dir);
    if (!writable(dir)) throw DsError("文件夹没有写入权限：" + dir);
}

// Accepts a number or numeric text; a missing key, another type or text that does not parse counts
// as 0.
long long number_of(const util::Json& reply, const char* key) {
    auto it = reply.find(key);
    if (it == reply.end()) return 0;
    if (it->is_number()) return it->get<long long>();
    if (it->is_string()) {
        try {
            return std::stoll(it->get<std::string>());
        } catch (const std::exception&) {}
    }
    return 0;
}

std::string text_of(const util::Json& reply, const char* key) {
    auto it = reply.find(key);
    // The fallback equals the scroll id that opens a search.
    if (it == reply.end() || it->is_null()) return "0";
    return it->is_string() ? it->get<std::string>() : it->dump();
}

void append(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << text;
    // A stream that failed to open ignores the write and stays failed, so this one test covers
    // both cases.
    if (!out) throw DsError("文件没有写入权限：" + path);
}

}  // namespace

std::string check_save_path(const std::string& path) {
    std::string file;
    // A trailing slash marks a directory, and the file in it is named after the current
    // milliseconds; other paths are taken as the file itself.
    if (!path.empty() && path.back() == '/') {
        check_directory(path);
        auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        file = (fs::path(path) / ("export_" + std::to_string(ms) + ".csv")).string();
    } else {
        std::error_code ec;
        if (!fs::exists(path, ec)) {
            std::string dir = fs::path(path).parent_path().string();
            // A bare file name has no parent path, so the current directory is checked.
            check_directory(dir.empty() ? "." : dir);
            // Creates the file empty, so that the access test below has something to examine.
            std::ofstream(path, std::ios::binary | std::ios::app);
        }
        if (!writable(path)) throw DsError("文件没有写入权限：" + path);
        file = path;
    }
    print_log("导出文件：" + file);
    return file;
}

void write2csv(const util::Json& result_data, const ExportFiles& files) {
    if (!result_data.is_array()) return;
    const util::JsonStyle kept{false, -1, false};
    // Text is gathered for the whole page, so each file is opened once per page, not once per row.
    std::string index, ids, samples;
    for (const auto& row : result_data) {
        // A row lacking either part still gets its index line, with a null JSON value in that
        // place.
        util::Json raw = row.is_object() && row.contains("raw_data") ? row["raw_data"] : util::Json();
        util::Json ds = row.is_object() && row.contains("ds") ? row["ds"] : util::Json();
        if (!files.index.empty()) index += util::dump_json(raw, kept) + "\t" + util::dump_json(ds, kept) + "\n";
        // Rows without an id are left out here, so this file can have fewer lines than the others.
        if (!files.sample_id.empty() && raw.is_object() && raw.contains("sample_id")) {
            const auto& id = raw["sample_id"];
            ids += (id.is_string() ? id.get<std::string>() : id.dump()) + "\n";
        }
        if (!files.sample.empty()) samples += util::dump_json(raw, kept) + "\n";
    }
    if (!files.index.empty()) append(files.index, index);
    if (!files.sample_id.empty()) append(files.sample_id, ids);
    if (!files.sample.empty()) append(files.sample, samples);
}

void save_index(const SearchCall& search, util::Json condition, const std::vector<std::string>& sample_ids,
                const ExportFiles& files) {
    // The condition is this function's own copy, so changes to it do not reach the caller's next
    // group.
    condition["raw_data"]["sample_ids"] = sample_ids;
    util::Json reply = search(condition, "0");
    write2csv(reply.value("resultData", util::Json::array()), files);
    std::string scroll_id = text_of(reply, "scrollId");
    long long total = number_of(reply, "totalSize");
    long long current = number_of(reply, "currentSize");
    long long exported = current;
    // Scroll pages hold 10000 rows.
    for (long long page = 1; (page - 1) * kScrollPage + current < total; ++page) {
        // With 25000 rows in full pages, pages 1 and 2 are fetched here; then 20000 + 5000 is no
        // longer below the total and the loop ends.
        reply = search(condition, scroll_id);
        write2csv(reply.value("resultData", util::Json::array()), files);
        // The total is read again from each reply; one without totals gives 0 and ends the loop.
        total = number_of(reply, "totalSize");
        current = number_of(reply, "currentSize");
        exported += current;
        print_log("总数量:" + std::to_string(total) + ", 已导出:" + std::to_string(exported));
    }
}

}  // namespace ds::search
