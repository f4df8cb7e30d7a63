#include "staging/logic_list_io.h"

#include <filesystem>

#include "app/ds_error.h"

namespace ds::staging {

std::string trim_space(const std::string& text) {
    const char* ws = " \t\r\n\v\f";
    size_t b = text.find_first_not_of(ws);
    if (b == std::string::npos) return "";
    return text.substr(b, text.find_last_not_of(ws) - b + 1);
}

ListCopy::ListCopy(const std::string& path) : path_(path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    out_.open(path, std::ios::binary | std::ios::trunc);
    if (!out_) throw DsError("文件写入失败:" + path);
}

ListCopy::~ListCopy() {
    if (committed_) return;
    out_.close();
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

void ListCopy::commit() {
    out_.close();
    if (out_.fail()) throw DsError("文件写入失败:" + path_);
    committed_ = true;
}

}  // namespace ds::staging
