// Picks the store that --db names: an SQLite file, or a PostgreSQL database by its URI.
#include "game_store_factory.h"

#include "postgres_game_store.h"
#include "sqlite_game_store.h"

namespace voidrun::listserver {

bool IsDatabaseUri(const std::string& db) {
    return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
}

std::unique_ptr<GameStore> OpenGameStore(const std::string& db, int connections) {
    if (IsDatabaseUri(db)) return std::make_unique<PostgresGameStore>(db, connections);
    return std::make_unique<SqliteGameStore>(db, connections);
}

}  // namespace voidrun::listserver
