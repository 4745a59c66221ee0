// The open games as the list service keeps them: what a store holds and what it must do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store_error.h"

namespace voidrun::listserver {

struct StoredGame {
    int64_t id = 0;  // grows with every addition, so it orders the list
    std::string name;
    std::string address;
    int64_t added_ms = 0;  // wall-clock time of the addition, ms since 1970
    std::string source;    // the address the game was added from ("" for games of old files)
    // When its host was first found silent, since when it has not answered; 0 when it answered.
    int64_t silent_since_ms = 0;
};

// NameTaken: another game holds the name. SourceFull: the adding address has its share of games
// listed. ListFull: the list holds as many games as it may. AddressTaken: a game the addition
// does not replace holds the host address (only under Admission::one_game_per_address).
enum class InsertResult { Added, NameTaken, SourceFull, ListFull, AddressTaken };

// Who adds a game and the limits it is admitted under; the counts and the addition are one step.
struct Admission {
    std::string source;
    size_t max_per_source = SIZE_MAX;
    size_t max_total = SIZE_MAX;
    // The host address holds one game: the games at it that `source` added give way to the new
    // one, and any other game there refuses it. Decided in the same step as the addition, so it
    // holds however many adds run at once, in however many processes.
    bool one_game_per_address = false;
};

// Every call may come from any thread. Every failure throws StoreError.
class GameStore {
  public:
    virtual ~GameStore() = default;

    // Every game, in the order of addition.
    virtual std::vector<StoredGame> ListGames() = 0;
    virtual std::optional<StoredGame> FindByName(std::string_view name) = 0;
    // The oldest game listed with this host address.
    virtual std::optional<StoredGame> FindByAddress(std::string_view address) = 0;
    // Adds a game unless its name is taken or a limit is reached; two concurrent adds of one
    // name give one Added, also from different processes on one database. `id`: the new game's.
    // `gave_way`: the games removed for the address rule when Added.
    virtual InsertResult Insert(std::string_view name, std::string_view address, int64_t added_ms,
                                const Admission& admission = {}, int64_t* id = nullptr,
                                std::vector<int64_t>* gave_way = nullptr) = 0;
    // In one transaction: removes the games `old_ids` that are still there, then adds the new game.
    // NameTaken when the name is held by another game by then; nothing changes unless Added.
    virtual InsertResult Replace(const std::vector<int64_t>& old_ids, std::string_view name,
                                 std::string_view address, int64_t added_ms,
                                 const Admission& admission = {}, int64_t* id = nullptr,
                                 std::vector<int64_t>* gave_way = nullptr) = 0;
    // Removes the game with this id; false when it was gone already.
    virtual bool Remove(int64_t id) = 0;
    // Notes a silent check of game `id` at `now_ms`: when its silence began (the first silent
    // check since it last answered), or nullopt when the game is gone.
    virtual std::optional<int64_t> MarkSilent(int64_t id, int64_t now_ms) = 0;
    // Its host answered: the silence, if any, is over.
    virtual void MarkAlive(int64_t id) = 0;

    // Whether other processes may change the games too, so the list must be read again now and
    // then; and a value that changes whenever the games do, to tell when.
    virtual bool Shared() const { return false; }
    virtual std::string ChangeStamp() { return ""; }
    // Whether this process is the one that sweeps: always for a store of its own; for a shared
    // one, while it holds the sweep lock (taken here when free).
    virtual bool HoldSweepLock() { return true; }

    // Files the store keeps open, which must stay usable by the service user.
    virtual std::vector<std::string> Files() const { return {}; }
    // Where the games are, for the log (never a password).
    virtual std::string Where() const = 0;
};

}  // namespace voidrun::listserver
