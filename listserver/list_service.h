// The list server's rules: listing, adding with replacement of dead games, verified removal,
// sweeps, and the limits that keep any one client from filling the list or steering the pings.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>

#include "game_store.h"
#include "liveness_check.h"
#include "probe_budget.h"
#include "request.h"

namespace voidrun::listserver {

struct ServiceSettings {
    // A game this young is never replaced or removed: its host may still be opening its window.
    std::chrono::milliseconds grace{30000};
    // At most this many names of one removal request are looked at; the sweep catches the rest.
    size_t max_checks_per_request = 64;
    // The sweep pings this many hosts at a time.
    size_t sweep_batch = 256;
    // Games listed at once, from one client address and in all.
    size_t max_games_per_source = 16;
    size_t max_games = 10000;
    // Hosts that requests from one client address may have pinged, per period.
    size_t probes_per_source = 64;
    std::chrono::milliseconds probe_period{10000};
    // A game is dropped or replaced only when its host was silent in two checks this far apart,
    // so one round of lost datagrams never costs a live game its place (0: one check suffices).
    // The liveness check must not reuse an answer for this long, or the second check would be
    // the first one's answer again.
    std::chrono::milliseconds confirm_silence{10000};
    // Addresses a ping cannot single out one host at (the broadcast addresses of the server's own
    // networks), refused when a game is added; none when empty.
    std::function<bool(uint32_t)> unprobeable;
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

    // Answers one decoded request from the client at `source` (its IPv4 address as text).
    // Throws SqliteError when the store fails.
    Outcome Handle(const Request& request, const std::string& source);

    Outcome ListGames();
    Outcome AddGame(const AddGameRequest& request, const std::string& source);
    Outcome RemoveGames(const RemoveGamesRequest& request, const std::string& source);
    // Pings every host whose game is past its grace period and drops those confirmed silent;
    // ends early, dropping nothing more, once `stop` is requested.
    SweepOutcome Sweep(std::stop_token stop = {});

  private:
    bool InGrace(const StoredGame& game) const;
    // Pings the hosts of `games`; the ids of those whose silence is now confirmed.
    std::vector<int64_t> ConfirmedSilent(const std::vector<StoredGame>& games);
    bool RemoveGame(int64_t id);
    void Changed();

    GameStore& store_;
    LivenessCheck& liveness_;
    ServiceSettings settings_;
    std::function<int64_t()> now_ms_;
    ProbeBudget budget_;

    std::mutex mutex_;
    // Game id -> when its host was first found silent, since when it has not answered.
    std::unordered_map<int64_t, int64_t> silent_since_;
    // The last list reply, kept until the list changes.
    uint64_t generation_ = 0;
    std::optional<std::pair<uint64_t, Outcome>> cached_list_;
};

// Milliseconds since 1970 by the system clock.
int64_t WallClockMs();

}  // namespace voidrun::listserver
