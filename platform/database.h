#pragma once
// The platform's SQLite state. Every statement is prepared and every value bound:
// no SQL text is ever built from request data.
#include <filesystem>
#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_map>

#include "util/json_writer.h"

struct sqlite3;
struct sqlite3_stmt;

namespace ds::platform {

using util::Json;

class Database {
public:
    explicit Database(const std::filesystem::path& file, bool read_only = false);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs one statement with positional parameters (?1, ?2, ... or ?), returns the rows as
    // objects keyed by column name. Objects and arrays among params are bound as JSON text.
    Json query(const std::string& sql, const Json& params = Json::array());
    // The first row, or null.
    Json query_one(const std::string& sql, const Json& params = Json::array());
    void exec(const std::string& sql, const Json& params = Json::array());
    // Runs several statements of fixed text (schema creation only).
    void exec_script(const std::string& sql);
    long long last_insert_rowid();

    // Serialises a group of statements as one transaction; nested calls join the outer one.
    template <class F>
    auto transaction(F&& fn) {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        if (depth_ > 0) {
            ++depth_;
            struct Leave {
                int& depth;
                ~Leave() { --depth; }
            } leave{depth_};
            return fn();
        }
        exec_script("BEGIN IMMEDIATE");
        ++depth_;
        try {
            if constexpr (std::is_void_v<decltype(fn())>) {
                fn();
                --depth_;
                exec_script("COMMIT");
            } else {
                auto result = fn();
                --depth_;
                exec_script("COMMIT");
                return result;
            }
        } catch (...) {
            depth_ = 0;
            exec_script("ROLLBACK");
            throw;
        }
    }

private:
    // The prepared statement of a fixed SQL text, kept for the next call: parsing and planning
    // a statement costs more than running one of these lookups.
    sqlite3_stmt* prepared(const std::string& sql);

    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
    std::recursive_mutex mutex_;
    int depth_ = 0;
};

}  // namespace ds::platform
