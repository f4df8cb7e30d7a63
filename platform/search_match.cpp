#include "search_match.h"

#include <regex>
#include <stdexcept>

namespace ds::platform {
namespace {

std::string as_text(const util::Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    if (v.is_number_float()) return util::format_double(v.get<double>());
    return v.dump();
}

// Every value found at the dotted path, lists flattened.
void collect(const util::Json& node, const std::string& path, std::size_t from, std::vector<util::Json>& out) {
    if (node.is_array()) {
        for (const auto& item : node) collect(item, path, from, out);
        return;
    }
    if (from >= path.size()) {
        out.push_back(node);
        return;
    }
    if (!node.is_object()) return;
    auto dot = path.find('.', from);
    std::string key = path.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
    auto it = node.find(key);
    if (it == node.end()) {
        // A key may itself hold dots ("transcription.text" stored flat).
        auto whole = node.find(path.substr(from));
        if (whole != node.end()) collect(*whole, path, path.size(), out);
        return;
    }
    collect(*it, path, dot == std::string::npos ? path.size() : dot + 1, out);
}

}  // namespace

bool match_value(const util::Json& stored, const std::string& wanted, const std::string& mode) {
    if (stored.is_null() || stored.is_object()) return false;
    std::string text = as_text(stored);
    if (mode == "EXACT") return text == wanted;
    if (mode == "FUZZY") return text.find(wanted) != std::string::npos;
    if (mode == "PREFIX") return text.compare(0, wanted.size(), wanted) == 0;
    if (mode == "MULTIPLE_REG") {
        try {
            return std::regex_search(text, std::regex(wanted));
        } catch (const std::regex_error&) {
            throw std::invalid_argument("正则表达式错误:" + wanted);
        }
    }
    throw std::invalid_argument("未知的匹配模式:" + mode);
}

bool match_terms(const util::Json& record, const util::Json& terms) {
    if (!terms.is_object()) return true;
    for (auto it = terms.begin(); it != terms.end(); ++it) {
        const auto& term = it.value();
        std::string mode = term.value("match_mode", std::string("EXACT"));
        util::Json wanted = term.contains("value") ? term["value"] : util::Json("");
        std::vector<util::Json> found;
        collect(record, it.key(), 0, found);
        bool hit = false;
        for (const auto& value : found) {
            if (wanted.is_array()) {
                for (const auto& w : wanted) hit = hit || match_value(value, as_text(w), mode);
            } else {
                hit = match_value(value, as_text(wanted), mode);
            }
            if (hit) break;
        }
        if (!hit) return false;
    }
    return true;
}

}  // namespace ds::platform
