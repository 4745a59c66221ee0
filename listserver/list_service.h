// The list server's rules: listing, adding with replacement of dead games, verified removal,
// sweeps.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "game_store.h"
#include "liveness_check.h"
#include "request.h"

namespace voidrun::listserver {

struct ServiceSettings {
    // A game this young is never replaced or removed: its host may still be opening its window.
    std::chrono::milliseconds grace{30000};
    // At most this many games are checked for one removal request; the sweep catches the rest.
    size_t max_checks_per_request = 64;
    // The sweep pings this many hosts at a time.
    size_t sweep_batch = 256;
};

struct Outcome {
    std::string reply;   // the body sent back
    std::string detail;  // for the log
};

struct SweepOutcome {
    size_t checked = 0;
    size_t removed = 0;
};

class ListService {
  public:
    // `now_ms` is the wall clock in ms since 1970; games keep their age across restarts.
    ListService(GameStore& store, LivenessCheck& liveness, ServiceSettings settings,
                std::function<int64_t()> now_ms);

    // Answers one decoded request. Throws SqliteError when the store fails.
    Outcome Handle(const Request& request);

    Outcome ListGames();
    Outcome AddGame(const AddGameRequest& request);
    Outcome RemoveGames(const RemoveGamesRequest& request);
    // Pings every host whose game is past its grace period and drops the silent ones.
    SweepOutcome Sweep();

  private:
    bool InGrace(const StoredGame& game) const;

    GameStore& store_;
    LivenessCheck& liveness_;
    ServiceSettings settings_;
    std::function<int64_t()> now_ms_;
};

// Milliseconds since 1970 by the system clock.
int64_t WallClockMs();

}  // namespace voidrun::listserver
