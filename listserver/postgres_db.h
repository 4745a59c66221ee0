// Thin owning wrappers over a libpq connection and its results.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store_error.h"

struct pg_conn;
struct pg_result;

namespace voidrun::listserver {

class PgResult {
  public:
    explicit PgResult(pg_result* result) : result_(result) {}
    ~PgResult();
    PgResult(PgResult&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;

    int Rows() const;
    std::string Text(int row, int column) const;
    long long Int(int row, int column) const;
    // Rows changed by the command.
    long long Changed() const;

  private:
    pg_result* result_;
};

class PgConnection {
  public:
    // Connects with the URI; the password comes from PGPASSFILE or ~/.pgpass. Throws StoreError.
    explicit PgConnection(const std::string& uri);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Fixed SQL, no parameters.
    PgResult Exec(const std::string& sql);
    void Prepare(const std::string& name, const std::string& sql);
    // A prepared statement with text parameters. A unique violation is answered with nullopt
    // when `unique_ok`; every other failure throws.
    std::optional<PgResult> Run(const std::string& name, const std::vector<std::string>& params,
                                bool unique_ok = false);
    // Whether the connection is still usable after a failure.
    bool Healthy() const;

  private:
    pg_conn* conn_ = nullptr;
};

// The URI with its password, if any, left out, for the log; empty when it is no valid URI.
// `has_password`: whether it held one.
std::string DescribeUri(const std::string& uri, bool* has_password);

}  // namespace voidrun::listserver
