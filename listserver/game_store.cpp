// The open games, kept in one SQLite file in WAL mode, usable from many threads at once.
#include "game_store.h"

#include <sqlite3.h>

#include "sqlite_db.h"

namespace voidrun::listserver {

namespace {

constexpr int kSchemaVersion = 1;

// AUTOINCREMENT: ids are never reused, so a game added later always sorts later.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS games ("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  name TEXT NOT NULL UNIQUE,"
    "  address TEXT NOT NULL,"
    "  added_ms INTEGER NOT NULL"
    ") STRICT";

using StepResult = SqliteStatement::StepResult;

StoredGame ReadGame(const SqliteStatement& s) {
    return StoredGame{s.ColumnInt64(0), s.ColumnText(1), s.ColumnText(2), s.ColumnInt64(3)};
}

// Settings every connection needs. The first one also makes sure the file is in WAL mode and
// holds the table; WAL lets readers go on while a writer commits.
sqlite3* Configure(SqliteConnection& db, bool first) {
    // Waiting beats failing: writers queue up for a moment behind each other.
    db.Exec("PRAGMA busy_timeout = 5000");
    if (first) {
        if (db.QueryText("PRAGMA journal_mode = WAL") != "wal") {
            throw SqliteError("the database file cannot be put in WAL mode");
        }
        const std::string version = db.QueryText("PRAGMA user_version");
        if (version != "0" && version != std::to_string(kSchemaVersion)) {
            throw SqliteError("the database file was made by another version (schema " + version +
                              ")");
        }
        db.Exec(kSchema);
        db.Exec("PRAGMA user_version = " + std::to_string(kSchemaVersion));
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

struct GameStore::Connection {
    SqliteConnection db;
    SqliteStatement list;
    SqliteStatement find;
    SqliteStatement insert;
    SqliteStatement remove;
    SqliteStatement begin;
    SqliteStatement commit;
    SqliteStatement rollback;

    Connection(const std::string& path, bool first)
        : db(path),
          list(Configure(db, first), "SELECT id, name, address, added_ms FROM games ORDER BY id"),
          find(db.Handle(), "SELECT id, name, address, added_ms FROM games WHERE name = ?1"),
          insert(db.Handle(), "INSERT INTO games (name, address, added_ms) VALUES (?1, ?2, ?3)"),
          remove(db.Handle(), "DELETE FROM games WHERE id = ?1"),
          begin(db.Handle(), "BEGIN IMMEDIATE"),
          commit(db.Handle(), "COMMIT"),
          rollback(db.Handle(), "ROLLBACK") {}

    InsertResult Insert(std::string_view name, std::string_view address, int64_t added_ms) {
        StatementUse use(insert);
        use->Bind(1, name);
        use->Bind(2, address);
        use->Bind(3, added_ms);
        return use->Step() == StepResult::Constraint ? InsertResult::NameTaken
                                                     : InsertResult::Added;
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
class GameStore::Lease {
  public:
    explicit Lease(GameStore& store) : store_(store) {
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
    GameStore& store_;
    Connection* connection_;
};

GameStore::GameStore(const std::string& path, int connections) : path_(path) {
    if (connections < 1) connections = 1;
    for (int i = 0; i < connections; ++i) {
        all_.push_back(std::make_unique<Connection>(path, i == 0));
        idle_.push_back(all_.back().get());
    }
}

GameStore::~GameStore() = default;

std::vector<StoredGame> GameStore::ListGames() {
    Lease c(*this);
    StatementUse use(c->list);
    std::vector<StoredGame> games;
    while (use->Step() == StepResult::Row) games.push_back(ReadGame(c->list));
    return games;
}

std::optional<StoredGame> GameStore::FindByName(std::string_view name) {
    Lease c(*this);
    StatementUse use(c->find);
    use->Bind(1, name);
    if (use->Step() != StepResult::Row) return std::nullopt;
    return ReadGame(c->find);
}

InsertResult GameStore::Insert(std::string_view name, std::string_view address, int64_t added_ms) {
    Lease c(*this);
    return c->Insert(name, address, added_ms);
}

InsertResult GameStore::Replace(int64_t old_id, std::string_view name, std::string_view address,
                                int64_t added_ms) {
    Lease c(*this);
    // IMMEDIATE takes the write lock at once, so no other writer slips in between the two steps.
    c->Run(c->begin);
    try {
        c->Remove(old_id);
        const InsertResult result = c->Insert(name, address, added_ms);
        if (result == InsertResult::NameTaken) {
            c->Run(c->rollback);
        } else {
            c->Run(c->commit);
        }
        return result;
    } catch (...) {
        if (!sqlite3_get_autocommit(c->db.Handle())) {
            try {
                c->Run(c->rollback);
            } catch (const SqliteError&) {
                // The first failure is the one worth reporting.
            }
        }
        throw;
    }
}

bool GameStore::Remove(int64_t id) {
    Lease c(*this);
    return c->Remove(id);
}

std::vector<std::string> GameStore::Files() const {
    return {path_, path_ + "-wal", path_ + "-shm"};
}

}  // namespace voidrun::listserver
