// Thin owning wrappers over a libpq connection and its results.
#include "postgres_db.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>

namespace voidrun::listserver {

namespace {

// A unique constraint failed: another game holds the name.
constexpr const char* kUniqueViolation = "23505";

// Prefers the result's own error and falls back to the connection's, where a failure without any
// result leaves its text. The answer is a copy, so callers build it before PQclear frees the
// result.
std::string Message(pg_conn* conn, pg_result* result) {
    std::string text = result ? PQresultErrorMessage(result) : "";
    if (text.empty() && conn) text = PQerrorMessage(conn);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    // One line for the log: libpq's messages run over several.
    for (char& c : text) {
        if (c == '\n') c = ' ';
    }
    return text.empty() ? "no answer from the database" : text;
}

}  // namespace

// A moved-from PgResult holds null, which PQclear ignores, so each result is freed once.
PgResult::~PgResult() {
    PQclear(result_);
}

int PgResult::Rows() const {
    return PQntuples(result_);
}

std::string PgResult::Text(int row, int column) const {
    return std::string(PQgetvalue(result_, row, column),
                       static_cast<size_t>(PQgetlength(result_, row, column)));
}

// Values arrive as text and are parsed here; an SQL NULL reads as an empty string and gives 0.
long long PgResult::Int(int row, int column) const {
    return std::strtoll(PQgetvalue(result_, row, column), nullptr, 10);
}

// PQcmdTuples answers in text: "1" after a DELETE of one row, an empty string (so 0) for commands
// that count no rows.
long long PgResult::Changed() const {
    return std::strtoll(PQcmdTuples(result_), nullptr, 10);
}

PgConnection::PgConnection(const std::string& uri) {
    // Defaults first: whatever the URI itself says overrides them.
    const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {"3", "voidrun-listserver", uri.c_str(), nullptr};
    // The final 1 lets libpq expand dbname as a URI. Later keys win over earlier ones, so dbname
    // has to stay last.
    conn_ = PQconnectdbParams(keys, values, 1);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        const std::string message = conn_ ? Message(conn_, nullptr) : "out of memory";
        // A failed connection still has to be finished, and the destructor does not run when the
        // constructor throws.
        PQfinish(conn_);
        conn_ = nullptr;
        throw StoreError("cannot connect to the database: " + message);
    }
    // Its notices (such as "relation already exists, skipping") are no news for the log.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
}

PgConnection::~PgConnection() {
    PQfinish(conn_);
}

// Judges by libpq's last known state, without asking the server. A connection left inside a
// transaction, open or failed, counts as unhealthy too.
bool PgConnection::Healthy() const {
    return conn_ && PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) == PQTRANS_IDLE;
}

PgResult PgConnection::Exec(const std::string& sql) {
    pg_result* r = PQexec(conn_, sql.c_str());
    const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return PgResult(r);
    const std::string message = Message(conn_, r);
    PQclear(r);
    // Only the first word of the SQL goes into the error: "SELECT 1" gives "SELECT", and "BEGIN",
    // having no space, is taken whole.
    throw StoreError(sql.substr(0, sql.find(' ')) + ": " + message);
}

void PgConnection::Prepare(const std::string& name, const std::string& sql) {
    // No parameter types are given, so the server infers them from the SQL.
    pg_result* r = PQprepare(conn_, name.c_str(), sql.c_str(), 0, nullptr);
    const bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
    const std::string message = ok ? "" : Message(conn_, r);
    PQclear(r);
    if (!ok) throw StoreError("prepare " + name + ": " + message);
}

std::optional<PgResult> PgConnection::Run(const std::string& name,
                                          const std::vector<std::string>& params, bool unique_ok) {
    std::vector<const char*> values;
    values.reserve(params.size());
    // These pointers borrow from `params`, which outlives the call below.
    for (const std::string& p : params) values.push_back(p.c_str());
    pg_result* r = PQexecPrepared(conn_, name.c_str(), static_cast<int>(values.size()),
                                  values.data(), nullptr, nullptr, 0);
    const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return PgResult(r);
    // The state is null for failures that did not come from the server. It points into the result,
    // so it is compared before PQclear.
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    if (unique_ok && state && std::strcmp(state, kUniqueViolation) == 0) {
        PQclear(r);
        return std::nullopt;
    }
    const std::string message = Message(conn_, r);
    PQclear(r);
    throw StoreError(name + ": " + message);
}

std::string DescribeUri(const std::string& uri, bool* has_password) {
    *has_password = false;
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(uri.c_str(), &error);
    if (!options) {
        PQfreemem(error);
        return "";
    }
    std::string user, host, port, dbname;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        // Options the URI does not mention have a null value here, so a password from the
        // environment does not count.
        if (!o->val || !*o->val) continue;
        const std::string key = o->keyword;
        if (key == "password") *has_password = true;
        if (key == "user") user = o->val;
        if (key == "host") host = o->val;
        if (key == "port") port = o->val;
        if (key == "dbname") dbname = o->val;
    }
    PQconninfoFree(options);
    // Even a URI that names nothing gives non-empty text, so an empty answer means only that
    // parsing failed.
    std::string text = "postgresql://";
    if (!user.empty()) text += user + "@";
    // A socket folder is written as the host; shown as it is.
    text += host;
    if (!port.empty()) text += ":" + port;
    text += "/" + dbname;
    return text;
}

}  // namespace voidrun::listserver
