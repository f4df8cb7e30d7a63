#pragma once
// Streaming line reader for user text files (a line ends at LF, CR or CR LF) and the
// reader of the pipeline's own JSON-lines files.
#include <cstdio>
#include <string>
#include <vector>

#include "util/json_writer.h"

namespace ds::staging {

class LineReader {
public:
    explicit LineReader(const std::string& path);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // Next line without its end; false at the end of the file.
    bool next(std::string& line);

private:
    std::FILE* f_ = nullptr;
};

// Number of lines of a text file (a last line without line end counts).
long long count_text_lines(const std::string& path);

// Every line of one of the pipeline's own files, parsed.
std::vector<util::Json> read_json_lines(const std::string& path);

}  // namespace ds::staging
