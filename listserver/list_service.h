// The list server's rules: listing, adding with replacement of dead games, verified removal,
// sweeps, and the limits that keep any one client from filling the list or steering the pings.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "game_store.h"
#include "list_cache.h"
#include "liveness_check.h"
#include "probe_budget.h"
#include "request.h"

namespace voidrun::listserver {

struct ServiceSettings {
    // A game this young is never replaced or removed on another client's request: its host may
    // still be opening its window. Its own adder's requests do not wait for it.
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
    // The address that added a game needs one silent check to have it removed.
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
    // `now_ms` is the wall clock in ms since 1970; games keep their age across restarts. Reads the
    // list from the store (throws StoreError when it cannot).
    ListService(GameStore& store, LivenessCheck& liveness, const ServiceSettings& settings,
                std::function<int64_t()> now_ms);

    // Answers one decoded request from the client at `source` (its IPv4 address as text).
    // Throws StoreError when the store fails.
    Outcome Handle(const Request& request, const std::string& source);
    // The same, but only when no host has to be pinged for the answer: nullopt then, and nothing
    // was changed, so Handle can answer it on a thread that may wait for the pings.
    std::optional<Outcome> HandleWithoutChecks(const Request& request, const std::string& source);

    Outcome ListGames();
    // The list reply as it stands, never waiting for the store.
    std::shared_ptr<const ListReply> CurrentList() const { return cache_.Current(); }
    // Pings every host whose game is past its grace period and drops those confirmed silent;
    // ends early, dropping nothing more, once `stop` is requested.
    SweepOutcome Sweep(std::stop_token stop = {});
    // Whether this process sweeps now (of several on one database, one does).
    bool MaySweep() { return store_.HoldSweepLock(); }
    // Reads the list again when other processes changed the store since the last reading.
    void Refresh();

  private:
    struct Verdicts {
        std::vector<int64_t> dead;     // silence confirmed
        std::vector<int64_t> suspect;  // silent, not yet confirmed
    };

    bool InGrace(const StoredGame& game) const;
    bool Own(const StoredGame& game, const std::string& source) const;
    // Pings the hosts of `games`. `one_check`: a single silent check confirms. `asked_at`: no
    // answer from before it counts.
    Verdicts Check(const std::vector<StoredGame>& games, bool one_check,
                   std::optional<std::chrono::steady_clock::time_point> asked_at = std::nullopt);
    std::optional<Outcome> Add(const AddGameRequest& request, const std::string& source,
                               bool may_check);
    std::optional<Outcome> Remove(const RemoveGamesRequest& request, const std::string& source,
                                  bool may_check);
    bool RemoveGame(int64_t id);

    GameStore& store_;
    LivenessCheck& liveness_;
    ServiceSettings settings_;
    std::function<int64_t()> now_ms_;
    ProbeBudget budget_;
    ListCache cache_;
    std::mutex refresh_mutex_;
    std::string stamp_;  // the store's change stamp at the last reading
};

// Milliseconds since 1970 by the system clock.
int64_t WallClockMs();

}  // namespace voidrun::listserver
