// The open games in one SQLite file in WAL mode, usable from many threads at once.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "game_store.h"

namespace voidrun::listserver {

class SqliteGameStore : public GameStore {
  public:
    // Opens the file, creating it and its table when missing, with `connections` connections
    // opened up front: every one of them keeps its files open, so the store goes on working after
    // the process has given up the rights it needed to open them. Throws SqliteError.
    SqliteGameStore(const std::string& path, int connections);
    ~SqliteGameStore() override;

    std::vector<StoredGame> ListGames() override;
    std::optional<StoredGame> FindByName(std::string_view name) override;
    std::optional<StoredGame> FindByAddress(std::string_view address) override;
    InsertResult Insert(std::string_view name, std::string_view address, int64_t added_ms,
                        const Admission& admission = {}, int64_t* id = nullptr,
                        std::vector<int64_t>* gave_way = nullptr) override;
    InsertResult Replace(const std::vector<int64_t>& old_ids, std::string_view name,
                         std::string_view address, int64_t added_ms,
                         const Admission& admission = {}, int64_t* id = nullptr,
                         std::vector<int64_t>* gave_way = nullptr) override;
    bool Remove(int64_t id) override;
    std::optional<int64_t> MarkSilent(int64_t id, int64_t now_ms) override;
    void MarkAlive(int64_t id) override;

    // The database file and its WAL and shared-memory companions.
    std::vector<std::string> Files() const override;
    std::string Where() const override { return path_; }

  private:
    struct Connection;
    class Lease;

    std::string path_;
    // One writer at a time within the process: a writer that found the file locked would sleep
    // in SQLite's busy handler (up to 100 ms a round) instead of being woken when it is free.
    std::mutex write_mutex_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<std::unique_ptr<Connection>> all_;
    std::vector<Connection*> idle_;
};

}  // namespace voidrun::listserver
