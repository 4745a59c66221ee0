// The open games in a PostgreSQL database that several list servers share.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "game_store.h"

namespace voidrun::listserver {

class PgConnection;

// Every list server on the database sees the others' games: an addition is decided in one
// transaction under a lock that all of them take, so a name is given once and the limits per
// address and in all hold across them. A lost connection fails the call under way; the next call
// connects again.
class PostgresGameStore : public GameStore {
  public:
    // Connects, and creates or upgrades the table in one transaction under a lock, so list servers
    // starting together do it once. Throws StoreError (also when the URI holds a password).
    PostgresGameStore(const std::string& uri, int connections);
    ~PostgresGameStore() override;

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

    bool Shared() const override { return true; }
    std::string ChangeStamp() override;
    bool HoldSweepLock() override;
    std::string Where() const override { return where_; }

  private:
    class Lease;

    std::unique_ptr<PgConnection> Connect();
    InsertResult Add(PgConnection& c, const std::vector<int64_t>& old_ids, std::string_view name,
                     std::string_view address, int64_t added_ms, const Admission& admission,
                     int64_t* id, std::vector<int64_t>* gave_way);

    std::string uri_;
    std::string where_;
    std::mutex mutex_;
    std::condition_variable returned_;
    size_t size_ = 0;
    // Connections not in use; a slot whose connection was lost holds none until it is needed.
    std::vector<std::unique_ptr<PgConnection>> idle_;
    size_t leased_ = 0;
    std::mutex sweep_mutex_;
    std::unique_ptr<PgConnection> sweep_;  // holds the sweep lock while it lives
};

}  // namespace voidrun::listserver
