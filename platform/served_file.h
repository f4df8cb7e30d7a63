#pragma once
// Opening the files a pull asks for by name: only regular files whose path, links resolved,
// lies below the dataset's storage directory are ever opened.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace ds::platform {

// An open regular file; closes itself.
class ServedFile {
public:
    ServedFile(int fd, std::uintmax_t size) : fd_(fd), size_(size) {}
    ServedFile(ServedFile&& other) noexcept : fd_(other.fd_), size_(other.size_) { other.fd_ = -1; }
    ServedFile& operator=(ServedFile&& other) noexcept;
    ServedFile(const ServedFile&) = delete;
    ServedFile& operator=(const ServedFile&) = delete;
    ~ServedFile();

    std::uintmax_t size() const { return size_; }
    // Reads up to `count` bytes from `offset`; fewer at the end of the file or on a read error.
    std::string read_at(std::uintmax_t offset, std::size_t count) const;

private:
    int fd_;
    std::uintmax_t size_;
};

class ServedRoot {
public:
    explicit ServedRoot(std::filesystem::path root) : root_(std::move(root)) {}
    ServedRoot(const ServedRoot&) = delete;
    ServedRoot& operator=(const ServedRoot&) = delete;
    ~ServedRoot();

    // The file `name` names when it is a regular file below the root, else nothing.
    std::optional<ServedFile> open(const std::string& name);

private:
    std::optional<ServedFile> open_beneath(const std::string& relative, bool& decided);
    std::optional<ServedFile> open_resolved(const std::string& name);

    std::filesystem::path root_;
    std::filesystem::path real_root_;  // root_ with its links resolved, once
    int root_fd_ = -1;
    bool root_opened_ = false;
};

}  // namespace ds::platform
