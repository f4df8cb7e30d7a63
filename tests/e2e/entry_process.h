#pragma once
// Runs build/ds as a child process in a private temporary directory (own HOME and cwd,
// no DS_IDC, no site file) and captures its output and exit status.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace ds::e2e {

struct ProcessResult {
    int status = -1;
    std::string out;
    std::string err;
};

class EntrySandbox {
public:
    EntrySandbox();
    ~EntrySandbox();
    EntrySandbox(const EntrySandbox&) = delete;
    EntrySandbox& operator=(const EntrySandbox&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    // Extra or changed environment variables; an empty value unsets the variable.
    std::map<std::string, std::string> env;

    ProcessResult run(const std::vector<std::string>& args, const std::string& program = DS_BINARY) const;

private:
    std::filesystem::path dir_;
};

// Lines of text without their line breaks.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace ds::e2e
