/*
 * Runs SQL over one SQLite connection and returns rows as JSON objects keyed by column name. A
 * query reuses or prepares its statement, binds the parameters and steps to the end, all under one
 * mutex; a guard then resets the statement for the next run or finalizes it. Single-row lookups
 * and plain execution go through the same path, while scripts go straight to SQLite. SQL failures
 * surface as std::runtime_error.
 */
#include "database.h"

#include <sqlite3.h>

#include <stdexcept>

namespace ds::platform {
namespace {

// At most this many statements are kept prepared; the platform's code has fewer texts.
constexpr std::size_t kKeptStatements = 256;

// A statement in use: reset when done, so that it holds no read transaction open and can be
// run again; one that is not kept is finalized.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    // True when the statement map owns the statement, which then lives until the Database is
    // destroyed.
    bool kept = false;
    ~Statement() {
        if (!kept) {
            sqlite3_finalize(stmt);
            return;
        }
        sqlite3_reset(stmt);
        // A reset leaves bindings in place, so a later run given fewer parameters would otherwise
        // see old values.
        sqlite3_clear_bindings(stmt);
    }
};

[[noreturn]] void fail(sqlite3* db, const std::string& what) {
    throw std::runtime_error(what + ": " + sqlite3_errmsg(db));
}

void bind(sqlite3* db, sqlite3_stmt* stmt, int index, const Json& value) {
    int rc = SQLITE_OK;
    if (value.is_null()) {
        rc = sqlite3_bind_null(stmt, index);
    } else if (value.is_boolean()) {
        rc = sqlite3_bind_int(stmt, index, value.get<bool>() ? 1 : 0);
    } else if (value.is_number_integer()) {
        rc = sqlite3_bind_int64(stmt, index, value.get<long long>());
    } else if (value.is_number_float()) {
        rc = sqlite3_bind_double(stmt, index, value.get<double>());
    } else if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        rc = sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    } else {
        // Arrays and objects are stored as their JSON text. SQLITE_TRANSIENT makes SQLite copy it,
        // as this string ends with the block.
        std::string text = value.dump();
        rc = sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) fail(db, "bind");
}

Json column(sqlite3_stmt* stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER: return sqlite3_column_int64(stmt, i);
        case SQLITE_FLOAT: return sqlite3_column_double(stmt, i);
        case SQLITE_NULL: return nullptr;
        default: {
            // Text and blobs both become strings. The explicit size keeps embedded zero bytes, and
            // an empty blob gives a null pointer.
            const auto* data = reinterpret_cast<const char*>(sqlite3_column_blob(stmt, i));
            int size = sqlite3_column_bytes(stmt, i);
            return std::string(data ? data : "", static_cast<std::size_t>(size));
        }
    }
}

}  // namespace

Database::Database(const std::filesystem::path& file, bool read_only) {
    int flags = read_only ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    flags |= SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message and must be closed
        // here: the destructor does not run when a constructor throws.
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw std::runtime_error("cannot open database " + file.string() + ": " + message);
    }
    sqlite3_busy_timeout(db_, 5000);
    if (!read_only) exec_script("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
}

Database::~Database() {
    // sqlite3_close refuses to close a connection that still has unfinalized statements.
    for (auto& entry : statements_) sqlite3_finalize(entry.second);
    sqlite3_close(db_);
}

// Takes no lock itself, so the caller must hold the mutex.
sqlite3_stmt* Database::prepared(const std::string& sql) {
    auto found = statements_.find(sql);
    return found == statements_.end() ? nullptr : found->second;
}

Json Database::query(const std::string& sql, const Json& params) {
    // Declared before the statement guard, so the statement is reset before the lock is released.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Statement st;
    st.stmt = prepared(sql);
    st.kept = st.stmt != nullptr;
    if (!st.stmt) {
        if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &st.stmt,
                               nullptr) != SQLITE_OK)
            fail(db_, "prepare");
        // Once the map is full, a new text is prepared for this run only and finalized afterwards.
        if (statements_.size() < kKeptStatements) {
            statements_.emplace(sql, st.stmt);
            st.kept = true;
        }
    }
    // An array fills ?1, ?2 and so on in order, a single value fills ?1, and null binds nothing;
    // to bind one SQL NULL, pass an array holding null.
    if (params.is_array()) {
        int index = 1;
        for (const auto& value : params) bind(db_, st.stmt, index++, value);
    } else if (!params.is_null()) {
        bind(db_, st.stmt, 1, params);
    }
    Json rows = Json::array();
    int columns = sqlite3_column_count(st.stmt);
    for (;;) {
        int rc = sqlite3_step(st.stmt);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) fail(db_, "step");
        Json row = Json::object();
        // Columns sharing a name overwrite each other, the last one winning, so joins need
        // aliases.
        for (int i = 0; i < columns; ++i) row[sqlite3_column_name(st.stmt, i)] = column(st.stmt, i);
        rows.push_back(std::move(row));
    }
    return rows;
}

Json Database::query_one(const std::string& sql, const Json& params) {
    // Every matching row is read before the first is taken.
    Json rows = query(sql, params);
    return rows.empty() ? Json(nullptr) : rows.front();
}

void Database::exec(const std::string& sql, const Json& params) { query(sql, params); }

void Database::exec_script(const std::string& sql) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // Copied before the buffer allocated by SQLite is freed.
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("sql: " + message);
    }
}

long long Database::last_insert_rowid() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return sqlite3_last_insert_rowid(db_);
}

}  // namespace ds::platform
