#pragma once
// What the grammar hands to a handler: the chosen command path and every option's
// value under its attribute name (null when not given and without default).
#include <optional>
#include <string>
#include <vector>

#include "util/json_writer.h"

namespace ds::cli {

struct ParsedArgs {
    std::vector<std::string> command_path;  // e.g. {"batch", "update"}; empty at top level
    std::string handler;                    // handler name; empty when the command has none
    util::Json values = util::Json::object();

    bool has(const std::string& name) const {
        auto it = values.find(name);
        return it != values.end() && !it->is_null();
    }
    std::optional<std::string> str(const std::string& name) const {
        auto it = values.find(name);
        if (it == values.end() || it->is_null()) return std::nullopt;
        if (it->is_string()) return it->get<std::string>();
        return util::dump_json(*it);
    }
    bool flag(const std::string& name) const {
        auto it = values.find(name);
        return it != values.end() && it->is_boolean() && it->get<bool>();
    }
    std::vector<std::string> list(const std::string& name) const {
        std::vector<std::string> out;
        auto it = values.find(name);
        if (it == values.end() || it->is_null()) return out;
        if (it->is_array()) {
            for (const auto& v : *it) out.push_back(v.is_string() ? v.get<std::string>() : util::dump_json(v));
        } else if (it->is_string()) {
            out.push_back(it->get<std::string>());
        }
        return out;
    }
};

}  // namespace ds::cli
