// Thin owning wrappers over an SQLite connection and its prepared statements.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "store_error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace voidrun::listserver {

// Any SQLite failure other than the outcomes a caller asks about (a row, a constraint).
class SqliteError : public StoreError {
  public:
    using StoreError::StoreError;
};

class SqliteStatement {
  public:
    SqliteStatement(sqlite3* db, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Parameters are numbered from 1, as SQLite numbers them. Text is copied into the statement.
    void Bind(int index, int64_t value);
    void Bind(int index, std::string_view value);

    enum class StepResult { Row, Done, Constraint };
    // One step. A constraint violation is an answer, not an error; anything else throws.
    StepResult Step();
    // Ready for the next use: bindings cleared, cursor rewound.
    void Reset();

    int64_t ColumnInt64(int column) const;
    std::string ColumnText(int column) const;

  private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

class SqliteConnection {
  public:
    // Opens (and creates) the file for reading and writing, for use by one thread at a time.
    explicit SqliteConnection(const std::string& path);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Runs fixed SQL (schema, pragmas). Never used with request data.
    void Exec(const std::string& sql);
    // The first column of the first row of fixed SQL, as text ("" when no row).
    std::string QueryText(const std::string& sql);
    int Changes() const;
    sqlite3* Handle() const { return db_; }

  private:
    sqlite3* db_ = nullptr;
};

// Resets a statement when the scope ends, whatever way it ends.
class StatementUse {
  public:
    explicit StatementUse(SqliteStatement& s) : s_(s) {}
    ~StatementUse() { s_.Reset(); }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;
    SqliteStatement* operator->() { return &s_; }

  private:
    SqliteStatement& s_;
};

}  // namespace voidrun::listserver
