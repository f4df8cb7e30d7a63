/*
 * Prints a dataset's versions as two summary lines and a table. version picks the dataset, fetches
 * its list and runs the permission check before anything reaches the console, while
 * version_listing turns the list into text and has no side effects.
 */
#include "workspace/version_command.h"

#include "core/console.h"
#include "core/site_config.h"
#include "service/api.h"
#include "service/permission.h"
#include "util/grid_table.h"
#include "util/text_wrap.h"
#include "workspace/dataset_choice.h"
#include "workspace/record_fields.h"

namespace ds::workspace {
namespace {

constexpr size_t kShownVersions = 10;
constexpr size_t kCommentWidth = 50;

// The newline goes in only once out holds text, so empty strings at the start of lines leave no
// blank line.
std::string joined_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += (out.empty() ? "" : "\n") + line;
    return out;
}

}  // namespace

// An empty list still gives the summary lines and the table, after the no-version notice.
std::string version_listing(const util::Json& versions) {
    std::string out;
    if (versions.empty()) out += "没有任何版本\n";
    std::string latest;
    std::string latest_formal = "无正式版本";
    bool formal_found = false;
    std::vector<std::vector<std::string>> rows;
    for (size_t i = 0; i < versions.size() && i < kShownVersions; ++i) {
        const util::Json& v = versions[i];
        std::string name = text_member(v, "version");
        if (i == 0) latest = name;
        // The list is newest first, so the first name that isn't the working version wins:
        // working, v1.1.0, v1.0.0 gives v1.1.0.
        if (!formal_found && name != SiteConfig::TEMP_VERSION) {
            latest_formal = name;
            formal_found = true;
        }
        rows.push_back({name, text_member(v, "creator"), text_member(v, "createTime"),
                        joined_lines(util::wrap_text(text_member(v, "comment"), kCommentWidth))});
    }
    out += "最新版本号:" + latest + "\n";
    out += "最新正式版本号:" + latest_formal + "\n";
    out += util::grid_table({"版本号", "提交人", "提交时间", "版本描述"}, rows);
    return out;
}

void version(const cli::ParsedArgs& args) {
    util::Json ds = choose_dataset(args);
    util::Json versions = service::api::get_version_list(text_member(ds, "dsId"));
    service::auth_verify_by_ds_info(ds, "version_list");
    // A reply that isn't an array is listed as an empty one.
    write_console(version_listing(versions.is_array() ? versions : util::Json::array()));
}

}  // namespace ds::workspace
