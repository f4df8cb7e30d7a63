/*
 * Opens the copy of a list: the journal creates the parent directory first, then the writer opens,
 * and its runtime errors become DsError with the path.
 */
#include "staging/logic_list_io.h"

#include <filesystem>

#include "core/ds_error.h"

namespace ds::staging {

ListCopy::ListCopy(workspace::StagingJournal& journal, const std::string& path) : journal_(journal) {
    journal.create_directories(std::filesystem::path(path).parent_path().string());
    try {
        writer_ = std::make_unique<util::AtomicFileWriter>(path);
    } catch (const std::runtime_error& e) {
        throw DsError("文件写入失败:" + path + " " + e.what());
    }
}

}  // namespace ds::staging
