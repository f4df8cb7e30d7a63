#include "staging/logic_list_io.h"

#include <filesystem>

#include "core/ds_error.h"

namespace ds::staging {

std::string trim_space(const std::string& text) {
    const char* ws = " \t\r\n\v\f";
    size_t b = text.find_first_not_of(ws);
    if (b == std::string::npos) return "";
    return text.substr(b, text.find_last_not_of(ws) - b + 1);
}

ListCopy::ListCopy(workspace::StagingJournal& journal, const std::string& path) : journal_(journal) {
    journal.create_directories(std::filesystem::path(path).parent_path().string());
    try {
        writer_ = std::make_unique<util::AtomicFileWriter>(path);
    } catch (const std::runtime_error& e) {
        throw DsError("文件写入失败:" + path + " " + e.what());
    }
}

}  // namespace ds::staging
