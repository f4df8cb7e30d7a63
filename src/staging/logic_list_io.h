#pragma once
// Line-by-line reading of a list file and a copy that disappears unless committed.
#include <fstream>
#include <string>

namespace ds::staging {

// White space removed from both ends.
std::string trim_space(const std::string& text);

// Output file that is removed when destroyed without commit(), so a failed rewrite
// leaves no half-written copy behind.
class ListCopy {
public:
    explicit ListCopy(const std::string& path);
    ~ListCopy();
    ListCopy(const ListCopy&) = delete;
    ListCopy& operator=(const ListCopy&) = delete;

    void write(const std::string& text) { out_ << text; }
    void commit();

private:
    std::string path_;
    std::ofstream out_;
    bool committed_ = false;
};

}  // namespace ds::staging
