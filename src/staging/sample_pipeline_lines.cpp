#include "staging/sample_pipeline_lines.h"

#include "app/ds_error.h"

namespace ds::staging {

LineReader::LineReader(const std::string& path) : f_(std::fopen(path.c_str(), "rb")) {
    if (!f_) throw DsError("文件不存在:" + path);
}

LineReader::~LineReader() {
    if (f_) std::fclose(f_);
}

bool LineReader::next(std::string& line) {
    line.clear();
    int c = getc_unlocked(f_);
    if (c == EOF) return false;
    while (c != EOF) {
        if (c == '\n') break;
        if (c == '\r') {
            int d = getc_unlocked(f_);
            if (d != '\n' && d != EOF) std::ungetc(d, f_);
            break;
        }
        line.push_back(static_cast<char>(c));
        c = getc_unlocked(f_);
    }
    return true;
}

long long count_text_lines(const std::string& path) {
    LineReader reader(path);
    std::string line;
    long long n = 0;
    while (reader.next(line)) ++n;
    return n;
}

std::vector<util::Json> read_json_lines(const std::string& path) {
    std::vector<util::Json> out;
    LineReader reader(path);
    std::string line;
    while (reader.next(line)) {
        if (line.empty()) continue;
        out.push_back(util::Json::parse(line));
    }
    return out;
}

}  // namespace ds::staging
