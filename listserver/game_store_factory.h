// Picks the store that --db names: an SQLite file, or a PostgreSQL database by its URI.
#pragma once

#include <memory>
#include <string>

#include "game_store.h"

namespace voidrun::listserver {

// "postgresql://..." or "postgres://...".
bool IsDatabaseUri(const std::string& db);

// Throws StoreError when the store cannot be opened.
std::unique_ptr<GameStore> OpenGameStore(const std::string& db, int connections);

}  // namespace voidrun::listserver
