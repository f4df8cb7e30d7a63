/*
 * Checks an optional logging.json and creates the log files it names, without building a logger
 * from it. setup_logging parses the text, gives two required handlers fixed file names, then walks
 * the handlers and the root entry. The renaming has to come before the walk, because the walk
 * opens whatever file names it finds.
 */
#include "app/logging_setup.h"

#include <fstream>
#include <map>
#include <sstream>

#include "core/ds_error.h"
#include "util/json_parse.h"
#include "util/json_writer.h"

namespace ds {
namespace {

// Reads a level given as a number or a name: 25 stays 25 and "INFO" gives 20. Names match by exact
// case, so "info" throws, while other JSON types give fallback. The callers here drop the result
// and rely only on the throw.
int level_of(const util::Json& node, int fallback) {
    if (node.is_number_integer()) return node.get<int>();
    if (!node.is_string()) return fallback;
    static const std::map<std::string, int> names{{"NOTSET", 0}, {"DEBUG", 10}, {"INFO", 20},     {"WARNING", 30},
                                                  {"WARN", 30},  {"ERROR", 40}, {"CRITICAL", 50}, {"FATAL", 50}};
    auto it = names.find(node.get<std::string>());
    if (it == names.end()) throw DsError("Unknown level: '" + node.get<std::string>() + "'");
    return it->second;
}

// The file name of a required handler is moved to the working directory.
void rename_handler_file(util::Json& handlers, const char* name, const char* file) {
    if (!handlers.is_object() || !handlers.contains(name)) throw DsError(std::string("'") + name + "'");
    handlers[name]["filename"] = file;
}

}  // namespace

void setup_logging(const std::filesystem::path& dir) {
    std::filesystem::path file = dir / "logging.json";
    if (!std::filesystem::exists(file)) return;  // the built-in ERROR-to-stderr default stays
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    util::Json config;
    try {
        config = util::parse_json(text.str());
    } catch (const std::exception& e) {
        throw DsError(e.what());
    }
    if (!config.is_object() || !config.contains("handlers")) throw DsError("'handlers'");
    util::Json& handlers = config["handlers"];
    rename_handler_file(handlers, "error_file_handler", "ds_error.log");
    rename_handler_file(handlers, "info_file_handler", "ds_info.log");

    // Nothing is written through the handlers; they are checked as a configured run would
    // check them, and their files exist from the start.
    for (const auto& [name, handler] : handlers.items()) {
        if (!handler.is_object()) continue;
        (void)level_of(handler.value("level", util::Json("NOTSET")), 0);
        if (handler.contains("formatter") && config.contains("formatters")) {
            // A formatter name without an entry in "formatters" yields null here and passes the
            // check.
            const util::Json formatter =
                config["formatters"].value(handler["formatter"].get<std::string>(), util::Json());
            if (formatter.is_object() && formatter.contains("format")) (void)formatter["format"].get<std::string>();
        }
        if (handler.contains("filename")) {
            const auto path = handler["filename"].get<std::string>();
            // Append mode creates a missing file and keeps the content of an existing one.
            std::ofstream touch(path, std::ios::app);
            if (!touch) throw DsError("[Errno 13] Permission denied: '" + path + "'");
        }
    }
    if (config.contains("root") && config["root"].is_object() && config["root"].contains("level")) {
        (void)level_of(config["root"]["level"], 0);
    }
}

}  // namespace ds
