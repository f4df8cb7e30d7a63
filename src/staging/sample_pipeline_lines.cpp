/*
 * Reads text in two ways. LineReader walks a file line by line and accepts LF, CR LF or a lone CR
 * as the line end, while read_json_lines loads a staged file whole, splits it at LF and insists on
 * a final one.
 */
#include "staging/sample_pipeline_lines.h"

#include "core/ds_error.h"
#include "util/json_parse.h"

namespace ds::staging {

LineReader::LineReader(const std::string& path) : f_(std::fopen(path.c_str(), "rb")) {
    if (!f_) throw DsError("文件不存在:" + path);
}

LineReader::~LineReader() {
    if (f_) std::fclose(f_);
}

// A last line without a line end is still returned, so "a\r\nb" yields "a", "b" and then false,
// while "a\n" yields one line. The unlocked reads mean a reader must not be shared between
// threads.
bool LineReader::next(std::string& line) {
    line.clear();
    int c = getc_unlocked(f_);
    if (c == EOF) return false;
    while (c != EOF) {
        if (c == '\n') break;
        if (c == '\r') {
            int d = getc_unlocked(f_);
            // The byte after a lone CR belongs to the next line and is put back.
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
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw DsError("文件不存在:" + path);
    std::string text;
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    // Every line the pipeline writes ends with a line feed: a last line without one was
    // cut off and is never taken for a record.
    if (!text.empty() && text.back() != '\n') {
        throw DsError("暂存文件不完整(最后一行被截断)：" + path + "，请执行 ds clear 清空暂存区后重新暂存变更");
    }
    std::vector<util::Json> out;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        std::string_view line(text.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Empty lines are skipped, so the result can hold fewer records than the file has lines.
        if (!line.empty()) out.push_back(util::parse_json(line));
        start = end + 1;
    }
    return out;
}

}  // namespace ds::staging
