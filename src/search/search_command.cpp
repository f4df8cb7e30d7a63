/*
 * Runs a sample search and either exports the hits to files or prints one page of them.
 * Permission, condition, paging and paths are dealt with before the first search request, so bad
 * input stops the command early. Both branches share one call object holding the group and may
 * narrow the search by ids from a file. An export works through that whole file in groups, while
 * the page view uses only its first 10000 ids.
 */
#include "search/search_command.h"

#include <fstream>

#include "core/console.h"
#include "core/ds_error.h"
#include "core/site_config.h"
#include "search/search_export.h"
#include "search/search_paging.h"
#include "search/search_table.h"
#include "search/search_terms.h"
#include "service/api.h"
#include "service/identity.h"
#include "service/permission.h"
#include "staging/file_utils.h"

namespace ds::search {

namespace {

constexpr std::size_t kIdGroup = 10000;

// One id per line, without its line end; blank lines are empty ids.
class IdReader {
public:
    explicit IdReader(const std::string& path) : in_(path, std::ios::binary) {
        if (!in_) throw DsError("文件/文件夹不存在，请校验路径是否正确：" + path);
    }
    bool next(std::string& id) {
        if (!std::getline(in_, id)) return false;
        // getline drops only the newline, so files with CRLF line ends would otherwise leave a
        // carriage return in the id.
        if (!id.empty() && id.back() == '\r') id.pop_back();
        return true;
    }

private:
    std::ifstream in_;
};

}  // namespace

void search(const cli::ParsedArgs& args) {
    std::string group = service::get_default_dm(service::get_username());
    service::auth_verify(group, "phy", "search_simple");

    util::Json condition = build_condition(args);
    auto [page_num, page_size] = get_pagination(args.str("pagination").value_or("1,10"));

    auto given = [&](const char* name) { return args.str(name).value_or(""); };
    ExportFiles files;
    // An option that is absent or empty leaves its path empty, which turns that output off.
    if (!given("save_index").empty()) files.index = check_save_path(given("save_index"));
    if (!given("save_sample_id").empty()) files.sample_id = check_save_path(given("save_sample_id"));
    if (!given("save_sample").empty()) files.sample = check_save_path(given("save_sample"));
    std::string id_file = given("by_sample_id");
    if (!id_file.empty()) staging::check_paths({id_file});

    // The organisation is read at each call: the permission check may have replaced it.
    SearchCall call = [group](util::Json& cond, const std::string& scroll_id) {
        return service::api::search(site_config().ORG, group, cond, scroll_id);
    };

    if (files.any()) {
        if (id_file.empty()) {
            // Without an id file the list is empty and a single export covers the condition.
            save_index(call, condition, {}, files);
            print_log("导出结束");
            return;
        }
        IdReader reader(id_file);
        std::vector<std::string> ids;
        std::size_t groups = 0;
        for (std::string id; reader.next(id);) {
            ids.push_back(std::move(id));
            // Only one group is held in memory: 25000 ids lead to three exports, of 10000, 10000
            // and 5000 ids.
            if (ids.size() < kIdGroup) continue;
            save_index(call, condition, ids, files);
            ids.clear();
            print_log("已经导出前" + std::to_string(++groups * kIdGroup) + "行样本");
        }
        // When the line count is an exact multiple of the group size nothing is left, and an
        // export with an empty id list must not follow.
        if (!ids.empty()) save_index(call, condition, ids, files);
        return;
    }

    if (!id_file.empty()) {
        IdReader reader(id_file);
        std::vector<std::string> ids;
        for (std::string id; reader.next(id);) {
            ids.push_back(std::move(id));
            // Reading one id past the limit tells a file of exactly 10000 ids, which needs no
            // notice, from a longer one; the extra id is then dropped.
            if (ids.size() > kIdGroup) {
                ids.resize(kIdGroup);
                print_log("样本id数量超过10000，只能对前10000个样本id搜索。如果想搜索全部样本id，请使用导出功能。");
                break;
            }
        }
        condition["raw_data"]["sample_ids"] = ids;
    }
    // The scroll id "0" opens a new search, as in save_index.
    util::Json reply = call(condition, "0");
    write_console(search_page_text(reply, page_num, page_size));
}

}  // namespace ds::search
