// The open games in a PostgreSQL database that several list servers share.
#include "postgres_game_store.h"

#include <string>

#include "postgres_db.h"

namespace voidrun::listserver {

namespace {

// The same number as the SQLite file's schema: both keep the same columns.
constexpr int kSchemaVersion = 3;

// Advisory lock keys, the same for every list server on the database.
constexpr const char* kSchemaLock = "7212390301";
// The keys must differ: session and transaction locks share one key space, and the sweep lock is
// held for long stretches, which would block every addition if both used one key.
constexpr const char* kAddLock = "7212390302";
constexpr const char* kSweepLock = "7212390303";

constexpr const char* kColumns = "id, name, address, added_ms, source, silent_since_ms";

// Reads by position, so the indexes must follow the order of kColumns.
StoredGame ReadGame(const PgResult& r, int row) {
    return StoredGame{r.Int(row, 0), r.Text(row, 1), r.Text(row, 2),
                      r.Int(row, 3), r.Text(row, 4), r.Int(row, 5)};
}

void CreateSchema(PgConnection& c) {
    c.Exec("BEGIN");
    c.Exec(std::string("SELECT pg_advisory_xact_lock(") + kSchemaLock + ")");
    c.Exec("CREATE TABLE IF NOT EXISTS voidrun_schema (version INTEGER NOT NULL)");
    const PgResult found = c.Exec("SELECT version FROM voidrun_schema");
    if (found.Rows() > 0 && found.Int(0, 0) != kSchemaVersion) {
        const std::string version = found.Text(0, 0);
        c.Exec("ROLLBACK");
        throw StoreError("the database was made by another version (schema " + version + ")");
    }
    if (found.Rows() == 0) {
        c.Exec(
            "CREATE TABLE IF NOT EXISTS games ("
            "  id BIGSERIAL PRIMARY KEY,"
            "  name TEXT NOT NULL UNIQUE,"
            "  address TEXT NOT NULL,"
            "  added_ms BIGINT NOT NULL,"
            "  source TEXT NOT NULL DEFAULT '',"
            "  silent_since_ms BIGINT NOT NULL DEFAULT 0)");
        c.Exec("CREATE INDEX IF NOT EXISTS games_source ON games (source)");
        c.Exec("CREATE INDEX IF NOT EXISTS games_address ON games (address)");
        c.Exec("INSERT INTO voidrun_schema (version) VALUES (" + std::to_string(kSchemaVersion) +
               ")");
    }
    // The games of each adding address, and of all under "*" (no address reads so), kept by the
    // database itself in the transaction of every insert and delete, whichever server makes it:
    // an add reads two rows instead of counting the games.
    const bool counted =
        c.Exec("SELECT to_regclass('voidrun_counts') IS NOT NULL").Text(0, 0) == "t";
    if (!counted) {
        // No add may slip in between the counting and the triggers. Every change locks the row
        // of all games first and holds it to its end, so two changes never wait for each other's
        // rows in turn.
        c.Exec(std::string("SELECT pg_advisory_xact_lock(") + kAddLock + ")");
        c.Exec("CREATE TABLE voidrun_counts (source TEXT PRIMARY KEY, games BIGINT NOT NULL)");
        c.Exec(
            "CREATE OR REPLACE FUNCTION voidrun_count() RETURNS trigger LANGUAGE plpgsql AS $$ "
            "BEGIN "
            "IF TG_OP = 'INSERT' THEN "
            "INSERT INTO voidrun_counts (source, games) VALUES ('*', 1) "
            "ON CONFLICT (source) DO UPDATE SET games = voidrun_counts.games + 1; "
            "INSERT INTO voidrun_counts (source, games) VALUES (NEW.source, 1) "
            "ON CONFLICT (source) DO UPDATE SET games = voidrun_counts.games + 1; "
            "ELSE "
            "UPDATE voidrun_counts SET games = games - 1 WHERE source = '*'; "
            "UPDATE voidrun_counts SET games = games - 1 WHERE source = OLD.source; "
            "END IF; RETURN NULL; END $$");
        c.Exec(
            "CREATE OR REPLACE TRIGGER voidrun_counted AFTER INSERT OR DELETE ON games "
            "FOR EACH ROW EXECUTE FUNCTION voidrun_count()");
        c.Exec(
            "INSERT INTO voidrun_counts (source, games) SELECT source, count(*) FROM games "
            "GROUP BY source UNION ALL SELECT '*', count(*) FROM games");
    }
    c.Exec("COMMIT");
}

void PrepareAll(PgConnection& c) {
    const std::string select = std::string("SELECT ") + kColumns + " FROM games";
    c.Prepare("list", select + " ORDER BY id");
    c.Prepare("find", select + " WHERE name = $1");
    c.Prepare("find_address", select + " WHERE address = $1 ORDER BY id LIMIT 1");
    c.Prepare("insert",
              "INSERT INTO games (name, address, added_ms, source) VALUES ($1, $2, $3, $4) "
              "RETURNING id");
    c.Prepare("remove", "DELETE FROM games WHERE id = $1");
    c.Prepare("remove_all", "DELETE FROM games WHERE id = ANY($1::bigint[])");
    c.Prepare("count_all", "SELECT coalesce(sum(games), 0) FROM voidrun_counts WHERE source = '*'");
    c.Prepare("count_source",
              "SELECT coalesce(sum(games), 0) FROM voidrun_counts WHERE source = $1");
    c.Prepare("remove_own_at_address",
              "DELETE FROM games WHERE address = $1 AND source = $2 AND source <> '' RETURNING id");
    c.Prepare("other_at_address",
              "SELECT id FROM games WHERE address = $1 AND id <> $2::bigint LIMIT 1");
    c.Prepare("mark_silent",
              "UPDATE games SET silent_since_ms = CASE WHEN silent_since_ms = 0 THEN $2::bigint "
              "WHEN silent_since_ms > $2::bigint THEN $2::bigint ELSE silent_since_ms END "
              "WHERE id = $1 RETURNING silent_since_ms");
    c.Prepare("mark_alive",
              "UPDATE games SET silent_since_ms = 0 WHERE id = $1 AND silent_since_ms <> 0");
    c.Prepare("stamp", "SELECT coalesce(max(id), 0) || ':' || count(*) FROM games");
    c.Prepare("lock_add", std::string("SELECT pg_advisory_xact_lock(") + kAddLock + ")");
}

}  // namespace

// Borrows one connection for a call, connecting first when its slot has none; a connection that
// failed is dropped when it comes back.
class PostgresGameStore::Lease {
  public:
    // Waits for a free slot, then takes an idle connection if there is one. A thread that holds a
    // lease must not ask for another: with a single slot it would wait for itself.
    explicit Lease(PostgresGameStore& store) : store_(store) {
        {
            std::unique_lock lock(store_.mutex_);
            store_.returned_.wait(lock, [&] { return store_.leased_ < store_.size_; });
            ++store_.leased_;
            if (!store_.idle_.empty()) {
                connection_ = std::move(store_.idle_.back());
                store_.idle_.pop_back();
            }
        }
        // Connecting happens after the mutex is released, so a slow database does not hold up
        // threads that return or take other connections.
        if (!connection_) {
            try {
                connection_ = store_.Connect();
            } catch (...) {
                // The destructor does not run when the constructor throws, so the slot is given
                // back here; otherwise the pool would shrink by one with each failed connect.
                Return();
                throw;
            }
        }
    }
    ~Lease() { Return(); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    PgConnection& operator*() { return *connection_; }

  private:
    void Return() {
        {
            std::lock_guard lock(store_.mutex_);
            // An unhealthy connection stays in the lease and closes with it, after the mutex is
            // released. The slot is freed either way, and a later lease connects anew.
            if (connection_ && connection_->Healthy())
                store_.idle_.push_back(std::move(connection_));
            --store_.leased_;
        }
        // One slot came free, so one waiter is enough.
        store_.returned_.notify_one();
    }

    PostgresGameStore& store_;
    std::unique_ptr<PgConnection> connection_;
};

PostgresGameStore::PostgresGameStore(const std::string& uri, int connections) : uri_(uri) {
    bool has_password = false;
    where_ = DescribeUri(uri, &has_password);
    if (where_.empty()) throw StoreError("--db is no valid postgresql:// URI");
    if (has_password) {
        throw StoreError("the --db URI holds a password: keep it in PGPASSFILE or ~/.pgpass");
    }
    // Zero or a negative count becomes 1, since with no slots every lease would wait forever.
    size_ = static_cast<size_t>(connections < 1 ? 1 : connections);
    // This connection serves only to create the schema, which has to come before Connect()
    // prepares statements on the games table. One pooled connection is opened now; the others are
    // made when a lease finds none idle.
    PgConnection first(uri_);
    CreateSchema(first);
    idle_.push_back(Connect());
}

// Defined here because destroying the unique_ptr members needs the complete PgConnection, which
// the header only declares.
PostgresGameStore::~PostgresGameStore() = default;

std::unique_ptr<PgConnection> PostgresGameStore::Connect() {
    auto c = std::make_unique<PgConnection>(uri_);
    PrepareAll(*c);
    return c;
}

std::vector<StoredGame> PostgresGameStore::ListGames() {
    Lease c(*this);
    // Without `unique_ok`, Run either returns a result or throws, so the optional is used
    // unchecked here and in the other calls like it.
    const auto r = (*c).Run("list", {});
    std::vector<StoredGame> games;
    games.reserve(static_cast<size_t>(r->Rows()));
    for (int i = 0; i < r->Rows(); ++i) games.push_back(ReadGame(*r, i));
    return games;
}

std::optional<StoredGame> PostgresGameStore::FindByName(std::string_view name) {
    Lease c(*this);
    const auto r = (*c).Run("find", {std::string(name)});
    if (r->Rows() == 0) return std::nullopt;
    return ReadGame(*r, 0);
}

std::optional<StoredGame> PostgresGameStore::FindByAddress(std::string_view address) {
    Lease c(*this);
    const auto r = (*c).Run("find_address", {std::string(address)});
    if (r->Rows() == 0) return std::nullopt;
    return ReadGame(*r, 0);
}

InsertResult PostgresGameStore::Add(PgConnection& c, const std::vector<int64_t>& old_ids,
                                    std::string_view name, std::string_view address,
                                    int64_t added_ms, const Admission& admission, int64_t* id,
                                    std::vector<int64_t>* gave_way) {
    c.Exec("BEGIN");
    try {
        // Every adder on the database queues here, so the counts below see every game committed
        // before, whichever list server added it.
        c.Run("lock_add", {});
        if (!old_ids.empty()) {
            std::string ids = "{";
            for (int64_t old : old_ids) ids += (ids.size() > 1 ? "," : "") + std::to_string(old);
            c.Run("remove_all", {ids + "}"});
        }
        std::vector<int64_t> removed;
        if (admission.one_game_per_address) {
            const auto own =
                c.Run("remove_own_at_address", {std::string(address), admission.source});
            for (int i = 0; i < own->Rows(); ++i) removed.push_back(own->Int(i, 0));
        }
        const auto inserted = c.Run(
            "insert",
            {std::string(name), std::string(address), std::to_string(added_ms), admission.source},
            true);
        InsertResult result = InsertResult::Added;
        if (!inserted) {
            result = InsertResult::NameTaken;
        } else if (admission.one_game_per_address &&
                   c.Run("other_at_address", {std::string(address), inserted->Text(0, 0)})->Rows() >
                       0) {
            // Every adder holds the lock, so a game committed at the address by any list server
            // is seen here.
            result = InsertResult::AddressTaken;
        } else if (admission.max_total != SIZE_MAX &&
                   static_cast<uint64_t>(c.Run("count_all", {})->Int(0, 0)) > admission.max_total) {
            result = InsertResult::ListFull;
        } else if (admission.max_per_source != SIZE_MAX &&
                   static_cast<uint64_t>(c.Run("count_source", {admission.source})->Int(0, 0)) >
                       admission.max_per_source) {
            result = InsertResult::SourceFull;
        }
        if (result == InsertResult::Added) {
            if (id) *id = inserted->Int(0, 0);
            c.Exec("COMMIT");
            if (gave_way) gave_way->insert(gave_way->end(), removed.begin(), removed.end());
        } else {
            c.Exec("ROLLBACK");
        }
        return result;
    } catch (const StoreError&) {
        // A broken connection is dropped by the lease; a live one must leave the transaction.
        try {
            c.Exec("ROLLBACK");
        } catch (const StoreError&) {
            // The first failure is the one worth reporting.
        }
        throw;
    }
}

InsertResult PostgresGameStore::Insert(std::string_view name, std::string_view address,
                                       int64_t added_ms, const Admission& admission, int64_t* id,
                                       std::vector<int64_t>* gave_way) {
    Lease c(*this);
    return Add(*c, {}, name, address, added_ms, admission, id, gave_way);
}

InsertResult PostgresGameStore::Replace(const std::vector<int64_t>& old_ids, std::string_view name,
                                        std::string_view address, int64_t added_ms,
                                        const Admission& admission, int64_t* id,
                                        std::vector<int64_t>* gave_way) {
    Lease c(*this);
    return Add(*c, old_ids, name, address, added_ms, admission, id, gave_way);
}

// False when no such game was there, for instance because another list server removed it first.
bool PostgresGameStore::Remove(int64_t id) {
    Lease c(*this);
    return (*c).Run("remove", {std::to_string(id)})->Changed() > 0;
}

std::optional<int64_t> PostgresGameStore::MarkSilent(int64_t id, int64_t now_ms) {
    Lease c(*this);
    const auto r = (*c).Run("mark_silent", {std::to_string(id), std::to_string(now_ms)});
    // No row means the game is gone; otherwise the answer is the time now stored, which may be
    // earlier than `now_ms`.
    if (r->Rows() == 0) return std::nullopt;
    return r->Int(0, 0);
}

void PostgresGameStore::MarkAlive(int64_t id) {
    Lease c(*this);
    (*c).Run("mark_alive", {std::to_string(id)});
}

std::string PostgresGameStore::ChangeStamp() {
    Lease c(*this);
    return (*c).Run("stamp", {})->Text(0, 0);
}

// Answers false both when another session has the lock and when the database fails, so the caller
// can just ask again later. The lock sits on a connection outside the pool, with its own mutex, so
// leases neither wait for it nor close its session.
bool PostgresGameStore::HoldSweepLock() {
    std::lock_guard lock(sweep_mutex_);
    try {
        if (sweep_) {
            // The lock lives as long as the session: a session that still answers still holds it.
            sweep_->Exec("SELECT 1");
            return true;
        }
        auto c = std::make_unique<PgConnection>(uri_);
        // The "try" form returns at once instead of queueing. On a refusal the new connection
        // closes again, and the next call opens another.
        const PgResult r = c->Exec(std::string("SELECT pg_try_advisory_lock(") + kSweepLock + ")");
        if (r.Text(0, 0) != "t") return false;
        sweep_ = std::move(c);
        return true;
    } catch (const StoreError&) {
        // Closing the session gives up any claim to the lock; the next call has to win it afresh.
        sweep_.reset();
        return false;
    }
}

}  // namespace voidrun::listserver
