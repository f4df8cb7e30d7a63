#pragma once
// Writes that a crash must not tear: the new content goes to a temporary file in the
// same directory, is flushed to disk and then renamed over the old file, so a reader
// sees either the old or the new content, never a mixture. Failures throw
// std::runtime_error with the system's reason.
#include <string>
#include <string_view>

namespace ds::util {

// Replaces the file's content with bytes (temporary file in the same directory, fsync,
// rename, directory fsync). A symbolic link is written through: its target is replaced.
void write_file_atomic(const std::string& path, std::string_view bytes);

// A file written piece by piece that takes its final name only on commit(); destroyed
// without commit, it leaves the old file (if any) untouched and removes its temporary.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(const std::string& path);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void write(std::string_view bytes);
    // Flushes the temporary to disk and closes it; commit() does this itself.
    void finish();
    // finish(), rename over the final path, directory fsync.
    void commit();

    const std::string& path() const { return path_; }

private:
    std::string path_;  // final name (a symbolic link resolved to its target)
    std::string temp_;
    int fd_ = -1;
    bool finished_ = false;
    bool committed_ = false;
};

// Flushes a directory's entries (creations, renames, removals) to disk.
void fsync_directory(const std::string& dir);

// Flushes a file's content to disk; a missing file is not an error.
void fsync_file(const std::string& path);

// True for the names of the temporaries above ("." + name + ".tmp-" + suffix), which a
// crash may leave behind and which no reader may take for a file of its own.
bool is_atomic_temp_name(const std::string& file_name);

}  // namespace ds::util
