#include "sync/probe/file_extension.h"

#include <algorithm>

namespace ds::sync {

std::string split_extension(const std::string& file_path) {
    size_t base = file_path.rfind('/');
    base = base == std::string::npos ? 0 : base + 1;
    size_t dot = file_path.rfind('.');
    if (dot == std::string::npos || dot < base) return "";
    // Only a dot preceded by some other character of the base name starts an extension.
    for (size_t i = base; i < dot; ++i) {
        if (file_path[i] != '.') return file_path.substr(dot);
    }
    return "";
}

std::string get_file_extension(const std::string& file_path) {
    std::string ext = split_extension(file_path);
    if (!ext.empty()) ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return ext;
}

}  // namespace ds::sync
