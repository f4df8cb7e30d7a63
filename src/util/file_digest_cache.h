#pragma once
// Content digests of files, remembered for one run: a file that many records name is read
// once. An entry holds only while the file keeps the size and modification time it had when
// it was hashed; a file changed since is hashed again.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace ds::util {

class FileDigestCache {
public:
    using Digest = std::function<std::string(const std::string& path)>;
    // `digest` computes the content digest of one file (and throws when it cannot).
    explicit FileDigestCache(Digest digest);

    // Safe from several threads at once; a failure to hash is not remembered.
    std::string get(const std::string& path);

private:
    // One file's digest; workers asking for the same file wait for the one computing it.
    struct Slot {
        std::mutex mu;
        bool known = false;
        std::uintmax_t size = 0;
        std::filesystem::file_time_type mtime;
        std::string digest;
    };
    Digest digest_;
    std::mutex mu_;  // the map; each slot has its own lock
    std::unordered_map<std::string, std::shared_ptr<Slot>> slots_;
};

}  // namespace ds::util
