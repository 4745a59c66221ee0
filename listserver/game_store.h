// The open games, kept in one SQLite file in WAL mode, usable from many threads at once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voidrun::listserver {

struct StoredGame {
    int64_t id = 0;  // grows with every addition, so it orders the list
    std::string name;
    std::string address;
    int64_t added_ms = 0;  // wall-clock time of the addition, ms since 1970
    std::string source;    // the address the game was added from ("" for games of old files)
};

// NameTaken: another game holds the name. SourceFull: the adding address has its share of games
// listed. ListFull: the list holds as many games as it may.
enum class InsertResult { Added, NameTaken, SourceFull, ListFull };

// Who adds a game and the limits it is admitted under; the counts and the addition are one step.
struct Admission {
    std::string source;
    size_t max_per_source = SIZE_MAX;
    size_t max_total = SIZE_MAX;
};

class GameStore {
  public:
    // Opens the file, creating it and its table when missing, with `connections` connections
    // opened up front: every one of them keeps its files open, so the store goes on working after
    // the process has given up the rights it needed to open them. Throws SqliteError.
    GameStore(const std::string& path, int connections);
    ~GameStore();
    GameStore(const GameStore&) = delete;
    GameStore& operator=(const GameStore&) = delete;

    // Every game, in the order of addition.
    std::vector<StoredGame> ListGames();
    std::optional<StoredGame> FindByName(std::string_view name);
    // Adds a game unless its name is taken or a limit is reached; two concurrent adds of one
    // name give one Added.
    InsertResult Insert(std::string_view name, std::string_view address, int64_t added_ms,
                        const Admission& admission = {});
    // In one transaction: removes game `old_id` if it is still there, then adds the new game.
    // NameTaken when the name is held by another game by then; nothing changes unless Added.
    InsertResult Replace(int64_t old_id, std::string_view name, std::string_view address,
                         int64_t added_ms, const Admission& admission = {});
    // Removes the game with this id; false when it was gone already.
    bool Remove(int64_t id);

    // The database file and its WAL and shared-memory companions.
    std::vector<std::string> Files() const;

  private:
    struct Connection;
    class Lease;

    std::string path_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<std::unique_ptr<Connection>> all_;
    std::vector<Connection*> idle_;
};

}  // namespace voidrun::listserver
