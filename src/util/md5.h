#pragma once
// MD5 digests as 32 lower-case hexadecimal digits.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace ds::util {

// MD5 of the bytes of a text.
std::string str_md5(std::string_view input);

// The last three hexadecimal digits of str_md5 read as a number (0..4095); callers take it
// modulo a batch count to spread records over files.
int str_md5_number(std::string_view input);

// MD5 of a file's content, streamed; never holds the whole file. A file that cannot be
// opened or read raises std::runtime_error: "[Errno N] reason: 'path'".
std::string get_file_md5(const std::filesystem::path& local_file_path);

// An MD5 digest fed piece by piece, for bytes that arrive over time.
class Md5Stream {
public:
    Md5Stream();
    ~Md5Stream();
    Md5Stream(const Md5Stream&) = delete;
    Md5Stream& operator=(const Md5Stream&) = delete;
    void update(std::string_view bytes);
    // The first `length` bytes of a file; std::runtime_error as get_file_md5 when the file
    // cannot be read or is shorter.
    void update_from_file(const std::filesystem::path& path, long long length);
    // The digest of everything fed so far; the stream is spent afterwards.
    std::string hex();

private:
    struct Ctx;
    std::unique_ptr<Ctx> ctx_;
};

}  // namespace ds::util
