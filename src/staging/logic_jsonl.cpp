/*
 * Rewrites a feature list line by line so that its archive references point below the storage
 * root, and collects the local archives that go with them. The same naming function yields both
 * the path written into the copy and the name returned with each archive, which keeps the two in
 * step. Lines go to an uncommitted copy that is installed only after the whole list has been read,
 * so an error on a late line installs nothing.
 */
#include "staging/logic_jsonl.h"

#include <filesystem>
#include <fstream>
#include <set>

#include "core/console.h"
#include "core/ds_error.h"
#include "staging/logic_list_io.h"
#include "util/file_walk.h"
#include "util/json_parse.h"
#include "util/json_writer.h"
#include "util/text_trim.h"

namespace ds::staging {
namespace {

const char* const kArchiveKeys[] = {"feat", "ali"};

// Replaces everything up to and including the mark with "data/": "/home/u1/a.ark" with mark
// "/home/" gives "data/u1/a.ark".
std::string after_first(const std::string& path, const std::string& mark) {
    size_t k = path.find(mark);
    return k == std::string::npos ? std::string() : "data/" + path.substr(k + mark.size());
}

}  // namespace

std::string get_raw_data_name(const std::string& archive_path) {
    std::string name = util::trim(archive_path, "/");
    // This prefix is tested first, so such a path keeps its full name, less the outer slashes,
    // even if it contains one of the marks below.
    if (archive_path.rfind("/hpc_stor08/", 0) == 0) return name;
    // The marks may stand anywhere in the path, and "/home/" wins when both occur.
    for (const char* mark : {"/home/", "/shrzone001/"}) {
        if (archive_path.find(mark) != std::string::npos) return after_first(archive_path, mark);
    }
    return name;
}

std::vector<std::pair<std::string, std::string>> parse_jsonl(const FileEntry&, const std::string& local_path,
                                                             const std::string& copy_path,
                                                             const std::string& storage_root,
                                                             workspace::StagingJournal& journal) {
    print_log("识别到jsonl文件,开始解析并写入暂存区... 文件路径：" + local_path);
    std::ifstream in(local_path, std::ios::binary);
    if (!in) throw DsError("文件不存在:" + local_path);
    ListCopy copy(journal, copy_path);
    std::set<std::string> seen, missing;
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string line;
    long line_no = 0;
    const std::string where = "，文件:" + local_path + ",行号:";
    while (std::getline(in, line)) {
        ++line_no;
        std::string text = util::trim(line);
        // Blank lines are left out of the copy but still counted, so reported numbers match the
        // source file.
        if (text.empty()) continue;
        util::Json obj = util::parse_json_or_discarded(text);
        if (obj.is_discarded()) throw DsError("json文件解析失败" + where + std::to_string(line_no));
        // One of the two keys is enough; the loop below skips the absent one.
        if (!obj.is_object() || (!obj.contains("feat") && !obj.contains("ali"))) {
            throw DsError("json文件中 feat 或 ali 字段不存在，文件:" + local_path + ",行号:" + std::to_string(line_no));
        }
        std::vector<std::string> archives;
        for (const char* key : kArchiveKeys) {
            if (!obj.contains(key)) continue;
            const auto& v = obj[key];
            // A value that is not a string becomes empty and so fails the colon test below.
            std::string value = v.is_string() ? v.get<std::string>() : "";
            size_t colon = value.find(':');
            // Exactly one colon is accepted, so neither "a.ark" nor "a:b:3" passes.
            if (colon == std::string::npos || value.find(':', colon + 1) != std::string::npos) {
                throw DsError(std::string("json文件中 ") + key + " 必须是 文件路径:偏移量" + where +
                              std::to_string(line_no));
            }
            std::string archive = value.substr(0, colon);
            // The offset is carried over untouched: with storage root "/s", "/home/u1/a.ark:15"
            // becomes "/s/data/u1/a.ark:15".
            obj[key] = util::join_path(storage_root, get_raw_data_name(archive)) + ":" + value.substr(colon + 1);
            archives.push_back(archive);
        }
        // Written once both keys are rewritten, and before the existence test, so a line naming a
        // missing archive is still in the copy.
        copy.write(util::dump_json(obj, {.ensure_ascii = false}) + "\n");
        for (const auto& a : archives) {
            // Each archive is looked up on disk once and a missing one is warned about once,
            // however many lines name it.
            if (seen.count(a) || missing.count(a)) continue;
            std::error_code ec;  // a path the system cannot even look up (too long) is missing too
            if (!std::filesystem::exists(a, ec)) {
                missing.insert(a);
                warn_log("json文件中ark文件路径不存在: " + a);
            } else {
                seen.insert(a);
                pairs.emplace_back(a, get_raw_data_name(a));
            }
        }
        if (line_no % 10000 == 0) debug_log("已处理行数:" + std::to_string(line_no));
    }
    copy.commit();
    return pairs;
}

}  // namespace ds::staging
