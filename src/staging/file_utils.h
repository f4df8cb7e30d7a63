#pragma once
// Small file helpers shared by the change commands, the sample pipeline and the push:
// reading JSON-lines input, path existence checks, dotted lookups, duplicate finding.
// Text files are UTF-8; a line ends at LF, CR or CR LF.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "util/json_writer.h"

namespace ds::staging {

// Calls `line` for every line of the file (without its terminator), with its 1-based number.
// Fails with "文件不存在:" + path when the file cannot be opened.
void for_each_line(const std::string& path, const std::function<void(std::string_view line, size_t number)>& line);

// Every line parsed as one JSON value, in file order; a blank line is an error.
std::vector<util::Json> read_file(const std::string& path);

// Every line trimmed of line feeds and blanks; empty ones dropped unless ignore_empty is false.
std::vector<std::string> read_lines(const std::string& path, bool ignore_empty = true);

// One trimmed line parsed as a JSON object; anything else fails with
// "json转换失败 " [+ "文件：" + filename] + " 内容:" + line.
util::Json to_json(std::string_view line, const std::string& filename = "");

// True when the path exists (file or directory); otherwise false, or a failure when raise_ex.
bool check_file_path(const std::string& path, bool raise_ex = false);
void check_file_paths(const std::vector<std::string>& paths);
// Like check_file_paths, but each path counts without the '*' characters at its two ends.
void check_paths(const std::vector<std::string>& paths);

// The value at a dotted path ("audio.speech.language"), or nullptr when a member is missing
// or a value on the way is not an object.
const util::Json* path_get(const util::Json& object, const std::string& dotted_path);

}  // namespace ds::staging
