// Thin owning wrappers over an SQLite connection and its prepared statements.
#include "sqlite_db.h"

#include <sqlite3.h>

namespace voidrun::listserver {

namespace {

// Turns SQLite return codes into exceptions and ties handles to object lifetimes. A connection is
// opened first, statements are prepared on its handle, and each use then runs Bind, Step, the
// column reads and Reset. Fail reads the connection's latest error text, so it has to run before
// another call on that connection replaces it.
[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
    throw SqliteError(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

}  // namespace

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) : db_(db) {
    // The length is passed because the view need not end in a null byte; the persistent flag tells
    // SQLite the statement will be kept for long.
    if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &stmt_, nullptr) != SQLITE_OK) {
        Fail(db, "prepare " + std::string(sql));
    }
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(stmt_);
}

void SqliteStatement::Bind(int index, int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) Fail(db_, "bind");
}

void SqliteStatement::Bind(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's text may go away before
    // Step.
    if (sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
        Fail(db_, "bind");
    }
}

SqliteStatement::StepResult SqliteStatement::Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return StepResult::Row;
    if (rc == SQLITE_DONE) return StepResult::Done;
    // Extended codes keep the primary code in the low byte: a unique violation, 2067, masks to 19,
    // SQLITE_CONSTRAINT.
    if ((rc & 0xFF) == SQLITE_CONSTRAINT) return StepResult::Constraint;
    Fail(db_, "step");
}

void SqliteStatement::Reset() {
    // The result is ignored because it repeats the failure of the last step, which Step has
    // already reported.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int64_t SqliteStatement::ColumnInt64(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

std::string SqliteStatement::ColumnText(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // Asked after the text, since fetching that may convert the value and change its size. A NULL
    // column gives "".
    const int size = sqlite3_column_bytes(stmt_, column);
    return text ? std::string(text, static_cast<size_t>(size)) : std::string();
}

SqliteConnection::SqliteConnection(const std::string& path) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // The message is copied before closing because its text belongs to the handle, which
        // SQLite usually provides even when opening fails.
        const std::string message =
            "open " + path + ": " + (db_ ? sqlite3_errmsg(db_) : "no memory");
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqliteError(message);
    }
    sqlite3_extended_result_codes(db_, 1);
}

SqliteConnection::~SqliteConnection() {
    // Statements must be finalized before this, or SQLite refuses to close the connection.
    sqlite3_close(db_);
}

void SqliteConnection::Exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // Copies the text before it is freed below.
        const std::string message = sql + ": " + (error ? error : sqlite3_errmsg(db_));
        sqlite3_free(error);
        throw SqliteError(message);
    }
}

std::string SqliteConnection::QueryText(const std::string& sql) {
    SqliteStatement statement(db_, sql);
    return statement.Step() == SqliteStatement::StepResult::Row ? statement.ColumnText(0) : "";
}

int SqliteConnection::Changes() const {
    // Counts rows of the latest INSERT, UPDATE or DELETE; other statements leave it unchanged, so
    // read it straight after the step.
    return sqlite3_changes(db_);
}

}  // namespace voidrun::listserver
