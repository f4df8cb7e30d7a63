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

// A digest fed piece by piece, for bytes that are hashed as they pass (a receive path),
// so that nothing has to be read back afterwards.
class Md5Stream {
public:
    Md5Stream();
    ~Md5Stream();
    Md5Stream(Md5Stream&&) noexcept;
    Md5Stream& operator=(Md5Stream&&) noexcept;
    void update(std::string_view bytes);
    // The first `length` bytes of a file; std::runtime_error as get_file_md5 when the file
    // cannot be read or is shorter.
    void update_from_file(const std::filesystem::path& path, long long length);
    // The digest of everything fed since construction (or the last restart); the stream
    // starts over afterwards.
    std::string finish_hex();
    // Drops what was fed: the stream starts over, keeping its context.
    void restart();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// MD5 of a file's content, streamed; never holds the whole file. A file that cannot be
// opened or read raises std::runtime_error: "[Errno N] reason: 'path'".
std::string get_file_md5(const std::filesystem::path& local_file_path);

}  // namespace ds::util
