/*
 * Rewrites the last column of an scp list so that its paths lie below the storage root, and tells
 * the caller which file to use. Each path is cut at its last "/data/" and the rest joined to the
 * root; a path without that part is first mapped back through the symbolic link its list was found
 * below. Rewritten lines collect in a list copy that is installed at the end, and two process
 * environment switches can bypass the work.
 */
#include "staging/logic_scp.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/console.h"
#include "core/ds_error.h"
#include "staging/logic_list_io.h"
#include "util/file_walk.h"
#include "util/text_split.h"
#include "util/text_trim.h"

namespace ds::staging {
namespace {

bool process_switch(const char* name) {
    const char* v = std::getenv(name);  // process environment only, by design
    return v && std::string(v) == "skip";
}

std::string link_target_of(const std::string& link) {
    std::error_code ec;
    auto target = std::filesystem::read_symlink(link, ec);
    if (ec) return "";
    std::string t = target.string();
    // A relative link target is relative to the directory holding the link, not to the working
    // directory.
    if (!target.is_absolute()) t = util::join_path(util::dir_name(link), t);
    return util::absolute_path(t);
}

}  // namespace

long get_replace_max_index(const std::string& path) {
    // The last occurrence counts: in "/x/data/y/data/a.wav" the result is 9, not 2.
    size_t k = path.rfind("/data/");
    return k == std::string::npos ? -1 : static_cast<long>(k);
}

std::string replace_scp_url(const std::string& path, const std::string& storage_root, const std::string& copy_path,
                            long line_no, const std::string& link_source) {
    std::string p = path;
    long k = get_replace_max_index(p);
    if (k == -1 && link_source.empty()) {
        throw DsError("最后一列必须是文件绝对路径,且必须在data文件夹下,行号:" + std::to_string(line_no) + ",内容:" + p);
    }
    if (k == -1) {
        std::string link_target;
        if (p.empty() || p.front() != '/') {
            // A relative path keeps only its base name and is placed beside the copy, so it
            // resolves only if the copy's directory lies below a "/data/" part.
            p = util::join_path(util::dir_name(copy_path), util::base_name(p));
        } else if (p.find(link_source) == std::string::npos) {
            link_target = link_target_of(link_source);
            // Only a path inside the link's target can be carried over to the link.
            if (!link_target.empty() && p.compare(0, link_target.size(), link_target) == 0) {
                // With link "/w/data/l" pointing to "/m/t", the path "/m/t/a.wav" becomes
                // "/w/data/l/a.wav", which now contains "/data/".
                p = util::join_path(link_source, util::trim(p.substr(link_target.size()), "/"));
            }
        }
        // The path may have changed above, so the position is searched again; a path that could
        // not be mapped still gives -1 and fails.
        k = get_replace_max_index(p);
        if (k == -1) {
            throw DsError("软连接推导文件路径失败，请联系管理员。old_url:" + p + ",link_source:" + link_source +
                          ",real_path:" + link_target);
        }
    }
    // The cut keeps "data" itself: "/x/data/a.wav" with root "/s" gives "/s/data/a.wav".
    return util::join_path(storage_root, util::trim(p.substr(static_cast<size_t>(k)), "/"));
}

std::optional<std::string> parse_scp(const FileEntry& entry, const std::string& local_path,
                                     const std::string& copy_path, const std::string& storage_root,
                                     workspace::StagingJournal& journal) {
    // With this switch the source list is returned as it is, and no copy is made.
    if (process_switch("DS_ENV_SKIP_LOGIC_CHECK")) return local_path;
    if (process_switch("DS_ENV_SKIP_LOGIC_EXISTS_SCP_CHECK") && std::filesystem::exists(copy_path)) {
        // An earlier copy is kept and nothing is parsed; the empty optional lets the caller tell
        // this apart from a returned path.
        return std::nullopt;
    }
    print_log("识别到scp文件,开始解析并写入暂存区... 文件路径：" + local_path);
    std::ifstream in(local_path, std::ios::binary);
    if (!in) throw DsError("文件不存在:" + local_path);
    ListCopy copy(journal, copy_path);
    // Changes to copy_path only when a line is written, so a list of blank lines returns the
    // source path.
    std::string result = local_path;
    std::string line;
    long line_no = 0;
    while (std::getline(in, line)) {
        ++line_no;
        std::string text = util::trim(line);
        if (text.empty()) continue;
        auto fields = util::split_on(text, ' ');
        // A reference into fields, so assigning to it changes the line joined below.
        std::string& last = fields.back();
        // Paths with this prefix are kept as they are and need no "/data/" part.
        if (last.rfind("/hpc_stor08/", 0) != 0) {
            last = replace_scp_url(last, storage_root, copy_path, line_no, entry.link_source);
        }
        std::string out;
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i) out += ' ';
            out += fields[i];
        }
        out += '\n';
        copy.write(out);
        result = copy_path;
        if (line_no % 10000 == 0) debug_log("已处理行数:" + std::to_string(line_no));
    }
    // Reached only when every line was rewritten; an exception before it leaves an earlier copy in
    // place.
    copy.commit();
    return result;
}

}  // namespace ds::staging
