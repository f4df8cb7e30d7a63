/*
 * Keeps one directory per process for the inputs that targets write out. The first call of
 * scratch_dir creates it through a static object, whose destructor removes it with its contents at
 * normal exit. write_scratch_file goes through the same call, so it needs no set-up before it.
 */
#include "fuzz/support/scratch_dir.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace ds::fuzz {
namespace {

class ScratchDir {
public:
    ScratchDir() {
        // In memory where the machine offers it: every run writes its input to a file.
        std::error_code ec;
        std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
        std::string pattern = (base / "ds-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create " + pattern);
        // mkdtemp has replaced the six X in place, so pattern now holds the real name.
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

const std::string& scratch_dir() {
    static const ScratchDir dir;
    return dir.path();
}

std::string write_scratch_file(const std::string& name, const uint8_t* data, size_t size) {
    std::string path = scratch_dir() + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write " + path);
    bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    // fclose comes first so that the file is closed even after a short write; it also reports
    // buffered bytes that could not be written.
    if (std::fclose(file) != 0 || !written) throw std::runtime_error("cannot write " + path);
    return path;
}

}  // namespace ds::fuzz
