// The open games in one SQLite file in WAL mode, usable from many threads at once.
#include "sqlite_game_store.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "sqlite_db.h"

namespace voidrun::listserver {

namespace {

constexpr int kSchemaVersion = 3;

// AUTOINCREMENT: ids are never reused, so a game added later always sorts later.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS games ("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  name TEXT NOT NULL UNIQUE,"
    "  address TEXT NOT NULL,"
    "  added_ms INTEGER NOT NULL,"
    "  source TEXT NOT NULL DEFAULT '',"
    "  silent_since_ms INTEGER NOT NULL DEFAULT 0"
    ") STRICT";

// Version 1 files lack the adding address; their games count toward no address's share.
constexpr const char* kAddSource = "ALTER TABLE games ADD COLUMN source TEXT NOT NULL DEFAULT ''";
// Version 2 files kept no silences; every host starts with a clean record.
constexpr const char* kAddSilence =
    "ALTER TABLE games ADD COLUMN silent_since_ms INTEGER NOT NULL DEFAULT 0";
constexpr const char* kSourceIndex = "CREATE INDEX IF NOT EXISTS games_source ON games (source)";
constexpr const char* kAddressIndex = "CREATE INDEX IF NOT EXISTS games_address ON games (address)";
constexpr const char* kColumns = "id, name, address, added_ms, source, silent_since_ms";

// The games of each adding address, and of all under "*" (no address reads so), kept by the
// file itself on every insert and delete, whoever makes it: an add reads two rows instead of
// counting the games.
constexpr const char* kCounts =
    "CREATE TABLE IF NOT EXISTS game_counts (source TEXT PRIMARY KEY, games INTEGER NOT NULL) "
    "STRICT";
constexpr const char* kCountIn =
    "CREATE TRIGGER IF NOT EXISTS games_counted_in AFTER INSERT ON games BEGIN "
    "INSERT INTO game_counts (source, games) VALUES (NEW.source, 1), ('*', 1) "
    "ON CONFLICT (source) DO UPDATE SET games = games + 1; END";
constexpr const char* kCountOut =
    "CREATE TRIGGER IF NOT EXISTS games_counted_out AFTER DELETE ON games BEGIN "
    "UPDATE game_counts SET games = games - 1 WHERE source IN (OLD.source, '*'); END";
// Once, when the counts are new to the file.
constexpr const char* kRecount =
    "INSERT INTO game_counts (source, games) SELECT source, count(*) FROM games GROUP BY source "
    "UNION ALL SELECT '*', count(*) FROM games";

using StepResult = SqliteStatement::StepResult;

StoredGame ReadGame(const SqliteStatement& s) {
    return StoredGame{s.ColumnInt64(0), s.ColumnText(1), s.ColumnText(2),
                      s.ColumnInt64(3), s.ColumnText(4), s.ColumnInt64(5)};
}

// "mode 0444, owner uid 0", for a refusal that names a file.
std::string Describe(const struct stat& st) {
    char text[64];
    std::snprintf(text, sizeof text, "mode %04o, owner uid %u", st.st_mode & 07777,
                  static_cast<unsigned>(st.st_uid));
    return text;
}

// Refuses, naming the file at fault, to go on with a database this process could open for
// reading only. SQLite would open it all the same and make its WAL and shared-memory files beside
// it with the database's own mode: a read-only database would leave read-only companions that
// stop every later start, also once the database itself is writable again. Nothing is created
// before this check has passed.
void CheckWritable(const std::string& path) {
    const std::filesystem::path p(path);
    const std::string folder = p.has_parent_path() ? p.parent_path().string() : ".";
    const std::string who = "uid " + std::to_string(::geteuid());
    bool missing = false;
    for (const std::string& file : {path, path + "-wal", path + "-shm"}) {
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0) {
            if (errno != ENOENT) throw SqliteError(file + ": " + std::strerror(errno));
            missing = true;
            continue;
        }
        if (!S_ISREG(st.st_mode)) throw SqliteError(file + " is not a regular file");
        if (::access(file.c_str(), R_OK | W_OK) != 0) {
            throw SqliteError(file + " cannot be written by " + who + " (" + Describe(st) +
                              "): " + std::strerror(errno));
        }
    }
    // The database and its companions are made as they are needed: the folder must take them.
    if (missing && ::access(folder.c_str(), W_OK | X_OK) != 0) {
        struct stat st {};
        const std::string mode = ::stat(folder.c_str(), &st) == 0 ? " (" + Describe(st) + ")" : "";
        throw SqliteError("the folder " + folder + " cannot be written by " + who + mode + ": " +
                          std::strerror(errno));
    }
}

// Settings every connection needs. The first one also makes sure the file is in WAL mode and
// holds the table; WAL lets readers go on while a writer commits.
sqlite3* Configure(SqliteConnection& db, const std::string& path, bool first) {
    // Also what the checks above cannot see, such as a file system mounted read-only.
    if (sqlite3_db_readonly(db.Handle(), "main") == 1) {
        throw SqliteError(path + " can only be opened for reading");
    }
    // Waiting beats failing: writers queue up for a moment behind each other.
    db.Exec("PRAGMA busy_timeout = 5000");
    if (first) {
        if (db.QueryText("PRAGMA journal_mode = WAL") != "wal") {
            throw SqliteError("the database file cannot be put in WAL mode");
        }
        const std::string version = db.QueryText("PRAGMA user_version");
        if (version != "0" && version != "1" && version != "2" &&
            version != std::to_string(kSchemaVersion)) {
            throw SqliteError("the database file was made by another version (schema " + version +
                              ")");
        }
        // One transaction: a file is upgraded completely or not at all.
        db.Exec("BEGIN IMMEDIATE");
        db.Exec(kSchema);
        if (version == "1") db.Exec(kAddSource);
        if (version == "1" || version == "2") db.Exec(kAddSilence);
        db.Exec(kSourceIndex);
        db.Exec(kAddressIndex);
        const bool counted =
            db.QueryText("SELECT count(*) FROM sqlite_master WHERE name = 'game_counts'") == "1";
        db.Exec(kCounts);
        db.Exec(kCountIn);
        db.Exec(kCountOut);
        if (!counted) db.Exec(kRecount);
        db.Exec("PRAGMA user_version = " + std::to_string(kSchemaVersion));
        db.Exec("COMMIT");
    }
    // Every commit reaches the disk before its reply goes out: an added game survives a crash.
    db.Exec("PRAGMA synchronous = FULL");
    // No temporary files: after the switch to an unprivileged user none could be created.
    db.Exec("PRAGMA temp_store = MEMORY");
    // A read now opens the WAL and shared-memory files, which then stay open.
    db.QueryText("SELECT count(*) FROM games");
    return db.Handle();
}

}  // namespace

struct SqliteGameStore::Connection {
    SqliteConnection db;
    SqliteStatement list;
    SqliteStatement find;
    SqliteStatement find_address;
    SqliteStatement mark_silent;
    SqliteStatement mark_alive;
    SqliteStatement insert;
    SqliteStatement remove;
    SqliteStatement count_all;
    SqliteStatement count_source;
    SqliteStatement remove_own_at_address;
    SqliteStatement other_at_address;
    SqliteStatement begin;
    SqliteStatement commit;
    SqliteStatement rollback;

    Connection(const std::string& path, bool first)
        : db(path),
          list(Configure(db, path, first),
               std::string("SELECT ") + kColumns + " FROM games ORDER BY id"),
          find(db.Handle(), std::string("SELECT ") + kColumns + " FROM games WHERE name = ?1"),
          find_address(db.Handle(), std::string("SELECT ") + kColumns +
                                        " FROM games WHERE address = ?1 ORDER BY id LIMIT 1"),
          mark_silent(db.Handle(),
                      "UPDATE games SET silent_since_ms = CASE WHEN silent_since_ms = 0 THEN ?2 "
                      "WHEN silent_since_ms > ?2 THEN ?2 ELSE silent_since_ms END "
                      "WHERE id = ?1 RETURNING silent_since_ms"),
          mark_alive(db.Handle(),
                     "UPDATE games SET silent_since_ms = 0 WHERE id = ?1 AND silent_since_ms <> 0"),
          insert(db.Handle(),
                 "INSERT INTO games (name, address, added_ms, source) VALUES (?1, ?2, ?3, ?4)"),
          remove(db.Handle(), "DELETE FROM games WHERE id = ?1"),
          count_all(db.Handle(), "SELECT games FROM game_counts WHERE source = '*'"),
          count_source(db.Handle(), "SELECT games FROM game_counts WHERE source = ?1"),
          remove_own_at_address(db.Handle(),
                                "DELETE FROM games WHERE address = ?1 AND source = ?2 AND "
                                "source <> '' RETURNING id"),
          other_at_address(db.Handle(),
                           "SELECT id FROM games WHERE address = ?1 AND id <> ?2 LIMIT 1"),
          begin(db.Handle(), "BEGIN IMMEDIATE"),
          commit(db.Handle(), "COMMIT"),
          rollback(db.Handle(), "ROLLBACK") {}

    int64_t Count(SqliteStatement& statement, const std::string* source) {
        StatementUse use(statement);
        if (source) use->Bind(1, *source);
        if (use->Step() != StepResult::Row) return 0;
        return statement.ColumnInt64(0);
    }

    // Inside a transaction when there are limits: the row goes in, then the counts that include it
    // decide, and the caller rolls back anything but Added. A taken name is NameTaken whatever
    // the counts say.
    InsertResult Insert(std::string_view name, std::string_view address, int64_t added_ms,
                        const Admission& admission, int64_t* id, std::vector<int64_t>* gave_way) {
        if (admission.one_game_per_address) {
            StatementUse use(remove_own_at_address);
            use->Bind(1, address);
            use->Bind(2, admission.source);
            while (use->Step() == StepResult::Row) {
                if (gave_way) gave_way->push_back(remove_own_at_address.ColumnInt64(0));
            }
        }
        {
            StatementUse use(insert);
            use->Bind(1, name);
            use->Bind(2, address);
            use->Bind(3, added_ms);
            use->Bind(4, admission.source);
            if (use->Step() == StepResult::Constraint) return InsertResult::NameTaken;
        }
        const int64_t new_id = sqlite3_last_insert_rowid(db.Handle());
        if (id) *id = new_id;
        if (admission.one_game_per_address) {
            StatementUse use(other_at_address);
            use->Bind(1, address);
            use->Bind(2, new_id);
            if (use->Step() == StepResult::Row) return InsertResult::AddressTaken;
        }
        if (admission.max_total != SIZE_MAX &&
            static_cast<uint64_t>(Count(count_all, nullptr)) > admission.max_total) {
            return InsertResult::ListFull;
        }
        if (admission.max_per_source != SIZE_MAX &&
            static_cast<uint64_t>(Count(count_source, &admission.source)) >
                admission.max_per_source) {
            return InsertResult::SourceFull;
        }
        return InsertResult::Added;
    }

    // Runs `steps` in one IMMEDIATE transaction (the write lock is taken at once, so no other
    // writer slips in); it is kept only when `steps` gives Added.
    template <typename Steps>
    InsertResult Transaction(Steps steps) {
        Run(begin);
        try {
            const InsertResult result = steps();
            Run(result == InsertResult::Added ? commit : rollback);
            return result;
        } catch (...) {
            if (!sqlite3_get_autocommit(db.Handle())) {
                try {
                    Run(rollback);
                } catch (const SqliteError&) {
                    // The first failure is the one worth reporting.
                }
            }
            throw;
        }
    }

    bool Remove(int64_t id) {
        StatementUse use(remove);
        use->Bind(1, id);
        use->Step();
        return db.Changes() > 0;
    }

    void Run(SqliteStatement& statement) {
        StatementUse use(statement);
        use->Step();
    }
};

// Borrows one idle connection for the length of a call.
class SqliteGameStore::Lease {
  public:
    explicit Lease(SqliteGameStore& store) : store_(store) {
        std::unique_lock lock(store_.mutex_);
        store_.returned_.wait(lock, [&] { return !store_.idle_.empty(); });
        connection_ = store_.idle_.back();
        store_.idle_.pop_back();
    }
    ~Lease() {
        {
            std::lock_guard lock(store_.mutex_);
            store_.idle_.push_back(connection_);
        }
        store_.returned_.notify_one();
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Connection* operator->() { return connection_; }

  private:
    SqliteGameStore& store_;
    Connection* connection_;
};

SqliteGameStore::SqliteGameStore(const std::string& path, int connections) : path_(path) {
    if (connections < 1) connections = 1;
    CheckWritable(path);
    for (int i = 0; i < connections; ++i) {
        all_.push_back(std::make_unique<Connection>(path, i == 0));
        idle_.push_back(all_.back().get());
    }
}

SqliteGameStore::~SqliteGameStore() = default;

std::vector<StoredGame> SqliteGameStore::ListGames() {
    Lease c(*this);
    StatementUse use(c->list);
    std::vector<StoredGame> games;
    while (use->Step() == StepResult::Row) games.push_back(ReadGame(c->list));
    return games;
}

std::optional<StoredGame> SqliteGameStore::FindByName(std::string_view name) {
    Lease c(*this);
    StatementUse use(c->find);
    use->Bind(1, name);
    if (use->Step() != StepResult::Row) return std::nullopt;
    return ReadGame(c->find);
}

std::optional<StoredGame> SqliteGameStore::FindByAddress(std::string_view address) {
    Lease c(*this);
    StatementUse use(c->find_address);
    use->Bind(1, address);
    if (use->Step() != StepResult::Row) return std::nullopt;
    return ReadGame(c->find_address);
}

InsertResult SqliteGameStore::Insert(std::string_view name, std::string_view address,
                                     int64_t added_ms, const Admission& admission, int64_t* id,
                                     std::vector<int64_t>* gave_way) {
    return Replace({}, name, address, added_ms, admission, id, gave_way);
}

InsertResult SqliteGameStore::Replace(const std::vector<int64_t>& old_ids, std::string_view name,
                                      std::string_view address, int64_t added_ms,
                                      const Admission& admission, int64_t* id,
                                      std::vector<int64_t>* gave_way) {
    Lease c(*this);
    std::lock_guard write(write_mutex_);
    std::vector<int64_t> removed;
    if (old_ids.empty() && !admission.one_game_per_address && admission.max_total == SIZE_MAX &&
        admission.max_per_source == SIZE_MAX) {
        return c->Insert(name, address, added_ms, admission, id, nullptr);
    }
    const InsertResult result = c->Transaction([&] {
        for (int64_t old_id : old_ids) c->Remove(old_id);
        return c->Insert(name, address, added_ms, admission, id, &removed);
    });
    if (result == InsertResult::Added && gave_way) {
        gave_way->insert(gave_way->end(), removed.begin(), removed.end());
    }
    return result;
}

bool SqliteGameStore::Remove(int64_t id) {
    Lease c(*this);
    std::lock_guard write(write_mutex_);
    return c->Remove(id);
}

std::optional<int64_t> SqliteGameStore::MarkSilent(int64_t id, int64_t now_ms) {
    Lease c(*this);
    std::lock_guard write(write_mutex_);
    StatementUse use(c->mark_silent);
    use->Bind(1, id);
    use->Bind(2, now_ms);
    if (use->Step() != StepResult::Row) return std::nullopt;
    return c->mark_silent.ColumnInt64(0);
}

void SqliteGameStore::MarkAlive(int64_t id) {
    Lease c(*this);
    std::lock_guard write(write_mutex_);
    StatementUse use(c->mark_alive);
    use->Bind(1, id);
    use->Step();
}

std::vector<std::string> SqliteGameStore::Files() const {
    return {path_, path_ + "-wal", path_ + "-shm"};
}

}  // namespace voidrun::listserver
