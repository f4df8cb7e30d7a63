#include "app/logging_setup.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

#include "core/console.h"
#include "core/ds_error.h"
#include "util/json_writer.h"

namespace ds {
namespace {

struct Sink {
    int level = 0;
    std::string path;  // empty: standard error
    std::string format;
};

struct Facility {
    std::mutex mutex;
    int root_level = static_cast<int>(DiagLevel::Warning);
    std::vector<Sink> sinks{Sink{static_cast<int>(DiagLevel::Error), "", "%(levelname)s:%(name)s:%(message)s"}};
};

Facility& facility() {
    static Facility f;
    return f;
}

int level_of(const util::Json& node, int fallback) {
    if (node.is_number_integer()) return node.get<int>();
    if (!node.is_string()) return fallback;
    static const std::map<std::string, int> names{{"NOTSET", 0},   {"DEBUG", 10},   {"INFO", 20},    {"WARNING", 30},
                                                  {"WARN", 30},    {"ERROR", 40},   {"CRITICAL", 50}, {"FATAL", 50}};
    auto it = names.find(node.get<std::string>());
    if (it == names.end()) throw DsError("Unknown level: '" + node.get<std::string>() + "'");
    return it->second;
}

const char* level_name(DiagLevel level) {
    switch (level) {
        case DiagLevel::Debug: return "DEBUG";
        case DiagLevel::Info: return "INFO";
        case DiagLevel::Warning: return "WARNING";
        case DiagLevel::Error: return "ERROR";
        case DiagLevel::Critical: return "CRITICAL";
    }
    return "NOTSET";
}

std::string render(const std::string& format, DiagLevel level, const std::string& logger, const std::string& message) {
    std::map<std::string, std::string> fields{{"%(levelname)s", level_name(level)},
                                              {"%(name)s", logger},
                                              {"%(message)s", message},
                                              {"%(asctime)s", console_time_stamp()}};
    std::string out;
    for (size_t i = 0; i < format.size();) {
        bool replaced = false;
        for (const auto& [key, value] : fields) {
            if (format.compare(i, key.size(), key) == 0) {
                out += value;
                i += key.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) out += format[i++];
    }
    return out;
}

// The file name of a required handler is moved to the working directory.
void rename_handler_file(util::Json& handlers, const char* name, const char* file) {
    if (!handlers.is_object() || !handlers.contains(name)) throw DsError(std::string("'") + name + "'");
    handlers[name]["filename"] = file;
}

}  // namespace

std::filesystem::path program_dir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path();
    return exe.parent_path();
}

void setup_logging(const std::filesystem::path& dir) {
    std::filesystem::path file = dir / "logging.json";
    if (!std::filesystem::exists(file)) return;  // the built-in ERROR-to-stderr default stays
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    util::Json config;
    try {
        config = util::Json::parse(text.str());
    } catch (const std::exception& e) {
        throw DsError(e.what());
    }
    if (!config.is_object() || !config.contains("handlers")) throw DsError("'handlers'");
    util::Json& handlers = config["handlers"];
    rename_handler_file(handlers, "error_file_handler", "ds_error.log");
    rename_handler_file(handlers, "info_file_handler", "ds_info.log");

    std::vector<Sink> sinks;
    for (const auto& [name, handler] : handlers.items()) {
        if (!handler.is_object()) continue;
        Sink sink;
        sink.level = level_of(handler.value("level", util::Json("NOTSET")), 0);
        sink.format = "%(message)s";
        if (handler.contains("formatter") && config.contains("formatters")) {
            const auto& formatter = config["formatters"].value(handler["formatter"].get<std::string>(), util::Json());
            if (formatter.is_object() && formatter.contains("format")) sink.format = formatter["format"].get<std::string>();
        }
        if (handler.contains("filename")) {
            sink.path = handler["filename"].get<std::string>();
            std::ofstream touch(sink.path, std::ios::app);  // the file exists from the start, as configured
            if (!touch) throw DsError("[Errno 13] Permission denied: '" + sink.path + "'");
        }
        sinks.push_back(std::move(sink));
    }
    int root_level = static_cast<int>(DiagLevel::Warning);
    if (config.contains("root") && config["root"].is_object() && config["root"].contains("level")) {
        root_level = level_of(config["root"]["level"], root_level);
    }
    Facility& f = facility();
    std::lock_guard lock(f.mutex);
    f.root_level = root_level;
    f.sinks = std::move(sinks);
}

void diagnostic(DiagLevel level, const std::string& logger, const std::string& message) {
    Facility& f = facility();
    std::lock_guard lock(f.mutex);
    if (static_cast<int>(level) < f.root_level) return;
    for (const auto& sink : f.sinks) {
        if (static_cast<int>(level) < sink.level) continue;
        std::string line = render(sink.format, level, logger, message) + "\n";
        if (sink.path.empty()) {
            std::fwrite(line.data(), 1, line.size(), stderr);
        } else {
            std::ofstream(sink.path, std::ios::app) << line;
        }
    }
}

}  // namespace ds
