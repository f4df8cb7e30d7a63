/*
 * Reads line-based text and JSON input, and answers path and dotted-member lookups. One chunked
 * line splitter feeds both whole-file readers, so they agree on line ends and numbering; they
 * differ in what they do with each line, parsing it as JSON or trimming it as text. Failures meant
 * for the user leave as DsError with the path, the line number or the offending content in the
 * message.
 */
#include "staging/file_utils.h"

#include <filesystem>
#include <fstream>

#include "core/ds_error.h"
#include "util/json_parse.h"
#include "util/text_trim.h"

namespace ds::staging {
namespace {

bool exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

}  // namespace

// The view passed to the callback points into a buffer that is cleared right after the call, so a
// callback must copy what it wants to keep.
void for_each_line(const std::string& path, const std::function<void(std::string_view, size_t)>& line) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw DsError("文件不存在:" + path);
    std::string pending;
    size_t number = 0;
    bool after_cr = false;  // a LF right after a CR ends no further line
    char buffer[1 << 16];
    // The last read is usually short and sets the fail state; gcount() still lets those bytes
    // through.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        std::string_view chunk(buffer, static_cast<size_t>(in.gcount()));
        size_t start = 0;
        for (size_t i = 0; i < chunk.size(); ++i) {
            char c = chunk[i];
            if (c != '\n' && c != '\r') {
                after_cr = false;
                continue;
            }
            if (c == '\n' && after_cr) {
                after_cr = false;
                start = i + 1;
                continue;
            }
            pending.append(chunk.substr(start, i - start));
            line(pending, ++number);
            pending.clear();
            after_cr = c == '\r';
            start = i + 1;
        }
        // The unfinished tail is carried over, so a line may be longer than the buffer.
        pending.append(chunk.substr(start));
    }
    // A file that ends with a terminator gets no extra empty line, while a last line without one
    // is still delivered.
    if (!pending.empty()) line(pending, ++number);
}

std::vector<util::Json> read_file(const std::string& path) {
    if (!exists(path)) throw DsError("文件不存在:" + path);
    std::vector<util::Json> values;
    for_each_line(path, [&](std::string_view line, size_t number) {
        try {
            values.push_back(util::parse_json(util::trim_view(line)));
        } catch (const util::Json::exception& e) {
            // The parser's own words (a syntax error or a number past the double range),
            // without its "[json.exception...] " tag.
            std::string_view what = e.what();
            size_t tag_end = what.find("] ");
            if (tag_end != std::string_view::npos) what.remove_prefix(tag_end + 2);
            throw DsError("解析文件时出错:第" + std::to_string(number) + "行: " + std::string(what));
        }
    });
    return values;
}

std::vector<std::string> read_lines(const std::string& path, bool ignore_empty) {
    std::vector<std::string> lines;
    for_each_line(path, [&](std::string_view line, size_t) {
        // Only line feeds and then blanks are stripped, so tabs at the ends stay part of the text.
        std::string_view text = util::trim_view(util::trim_view(line, "\n"), " ");
        if (!text.empty() || !ignore_empty) lines.emplace_back(text);
    });
    return lines;
}

util::Json to_json(std::string_view line, const std::string& filename) {
    std::string_view text = util::trim_view(line);
    // Discarding instead of throwing lets bad syntax and a non-object value share one message.
    util::Json value = util::parse_json_or_discarded(text);
    if (value.is_discarded() || !value.is_object()) {
        std::string message = "json转换失败 ";
        if (!filename.empty()) message += "文件：" + filename;
        throw DsError(message + " 内容:" + std::string(text));
    }
    return value;
}

bool check_file_path(const std::string& path, bool raise_ex) {
    if (exists(path)) return true;
    if (raise_ex) throw DsError("文件不存在：" + path);
    return false;
}

void check_file_paths(const std::vector<std::string>& paths) {
    for (const auto& path : paths)
        if (!exists(path)) throw DsError("文件不存在，请校验路径是否正确：" + path);
}

void check_paths(const std::vector<std::string>& paths) {
    for (const auto& path : paths)
        if (!exists(util::trim(path, "*"))) throw DsError("文件/文件夹不存在，请校验路径是否正确：" + path);
}

// For "audio.speech" the first round looks up "audio", start moves to 6, and the second round
// returns "speech". The pointer refers into the given object and lives no longer than it; a member
// holding JSON null gives a valid pointer, not nullptr.
const util::Json* path_get(const util::Json& object, const std::string& dotted_path) {
    const util::Json* value = &object;
    size_t start = 0;
    while (true) {
        size_t dot = dotted_path.find('.', start);
        if (!value->is_object()) return nullptr;
        auto member =
            value->find(dotted_path.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (member == value->end()) return nullptr;
        value = &*member;
        if (dot == std::string::npos) return value;
        start = dot + 1;
    }
}

}  // namespace ds::staging
