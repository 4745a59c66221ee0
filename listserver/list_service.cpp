// The list server's rules: listing, adding with replacement of dead games, verified removal,
// sweeps, and the limits that keep any one client from filling the list or steering the pings.
#include "list_service.h"

#include <algorithm>
#include <condition_variable>
#include <unordered_set>

#include "replies.h"

namespace voidrun::listserver {

namespace {

// Waits `duration`, or less when `stop` is requested; whether the wait ran its full length.
bool WaitFor(std::stop_token stop, std::chrono::milliseconds duration) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    return !wake.wait_for(lock, stop, duration, [] { return false; }) && !stop.stop_requested();
}

}  // namespace

int64_t WallClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

ListService::ListService(GameStore& store, LivenessCheck& liveness, const ServiceSettings& settings,
                         std::function<int64_t()> now_ms)
    : store_(store),
      liveness_(liveness),
      settings_(settings),
      now_ms_(std::move(now_ms)),
      budget_(settings.probes_per_source, settings.probe_period) {
    stamp_ = store_.ChangeStamp();
    cache_.Reload([this] { return store_.ListGames(); });
}

bool ListService::InGrace(const StoredGame& game) const {
    // A clock set back makes a game look younger, never older: it is kept, not dropped.
    return now_ms_() - game.added_ms < settings_.grace.count();
}

bool ListService::Own(const StoredGame& game, const std::string& source) const {
    return !source.empty() && game.source == source;
}

Outcome ListService::Handle(const Request& request, const std::string& source) {
    struct Visitor {
        ListService& s;
        const std::string& source;
        Outcome operator()(const ListGamesRequest&) const { return s.ListGames(); }
        Outcome operator()(const AddGameRequest& r) const { return *s.Add(r, source, true); }
        Outcome operator()(const RemoveGamesRequest& r) const { return *s.Remove(r, source, true); }
        Outcome operator()(const BadRequest& r) const {
            return {std::string(kReplyError), r.reason};
        }
    };
    return std::visit(Visitor{*this, source}, request);
}

std::optional<Outcome> ListService::HandleWithoutChecks(const Request& request,
                                                        const std::string& source) {
    if (const auto* add = std::get_if<AddGameRequest>(&request)) return Add(*add, source, false);
    if (const auto* remove = std::get_if<RemoveGamesRequest>(&request)) {
        return Remove(*remove, source, false);
    }
    return Handle(request, source);
}

Outcome ListService::ListGames() {
    const auto list = cache_.Current();
    return {std::string(list->Body()), std::to_string(list->games) + " games"};
}

void ListService::Refresh() {
    if (!store_.Shared()) return;
    std::lock_guard lock(refresh_mutex_);
    const std::string stamp = store_.ChangeStamp();
    if (stamp == stamp_) return;
    cache_.Reload([this] { return store_.ListGames(); });
    stamp_ = stamp;
}

ListService::Verdicts ListService::Check(
    const std::vector<StoredGame>& games, bool one_check,
    std::optional<std::chrono::steady_clock::time_point> asked_at) {
    Verdicts verdicts;
    std::vector<uint32_t> addresses;
    std::vector<const StoredGame*> asked;
    for (const StoredGame& g : games) {
        // An address that fails today's checks (listed by an older version) can never be
        // pinged: no host can prove itself alive there.
        const auto a = ParseHostAddress(g.address);
        if (a && !(settings_.unprobeable && settings_.unprobeable(*a))) {
            addresses.push_back(*a);
            asked.push_back(&g);
        } else {
            verdicts.dead.push_back(g.id);
        }
    }
    if (addresses.empty()) return verdicts;
    const std::vector<Liveness> answers =
        asked_at ? liveness_.CheckAskedAt(addresses, *asked_at) : liveness_.Check(addresses);
    const int64_t now = now_ms_();
    for (size_t i = 0; i < asked.size() && i < answers.size(); ++i) {
        const StoredGame& g = *asked[i];
        if (answers[i] == Liveness::Alive) {
            if (g.silent_since_ms != 0) store_.MarkAlive(g.id);
            continue;
        }
        // Kept with the game, so every process on one database counts the same silence.
        const std::optional<int64_t> since = store_.MarkSilent(g.id, now);
        if (!since) continue;  // gone meanwhile
        if (one_check || now - *since >= settings_.confirm_silence.count()) {
            verdicts.dead.push_back(g.id);
        } else {
            verdicts.suspect.push_back(g.id);
        }
    }
    return verdicts;
}

bool ListService::RemoveGame(int64_t id) {
    const bool removed = store_.Remove(id);
    cache_.Removed(id);
    return removed;
}

std::optional<Outcome> ListService::Add(const AddGameRequest& request, const std::string& source,
                                        bool may_check) {
    const std::string what = "\"" + request.name + "\" at " + request.address;
    const Admission admission{source, settings_.max_games_per_source, settings_.max_games, true};
    const auto taken = [&](const std::string& why) {
        return Outcome{std::string(kReplyExists), what + ": " + why};
    };
    if (settings_.unprobeable && settings_.unprobeable(request.ipv4)) {
        return Outcome{std::string(kReplyError), what + ": a broadcast address of this network"};
    }

    // Whether another address's game `old` may give way: only when its host is found dead after
    // its grace period. An empty answer means it may; otherwise why not (or nullopt inside: a
    // ping is needed that this call may not make).
    const auto may_replace = [&](const StoredGame& old,
                                 const char* held) -> std::optional<std::optional<Outcome>> {
        if (InGrace(old)) return std::optional<Outcome>(taken(std::string(held) + " a new game"));
        if (!may_check) return std::nullopt;
        if (budget_.Take(source, 1) == 0) {
            return std::optional<Outcome>(taken("no pings left for this address"));
        }
        if (Check({old}, false).dead.empty()) {
            return std::optional<Outcome>(taken(std::string(held) + " a game not found dead"));
        }
        return std::optional<Outcome>();
    };

    // The game port is fixed: one host address holds one game, the newest. The adder's own games
    // there give way at once, in the store's step; another's only when found dead. The store
    // refuses the addition when a game it was not told to replace holds the address by then
    // (added at the same moment, here or by another list server): the rounds start over.
    constexpr int kRounds = 4;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<int64_t> replacing;
        std::string replaced;
        if (const auto at = store_.FindByAddress(request.address);
            at && at->name != request.name && !Own(*at, source)) {
            const auto verdict = may_replace(*at, "address held by");
            if (!verdict) return std::nullopt;
            if (*verdict) return *verdict;
            replacing.push_back(at->id);
            replaced = ", replacing \"" + at->name + "\"";
        }

        const auto attempt = [&]() -> InsertResult {
            int64_t id = 0;
            std::vector<int64_t> gave_way;
            const InsertResult r = replacing.empty()
                                       ? store_.Insert(request.name, request.address, now_ms_(),
                                                       admission, &id, &gave_way)
                                       : store_.Replace(replacing, request.name, request.address,
                                                        now_ms_(), admission, &id, &gave_way);
            if (r == InsertResult::Added) {
                for (int64_t old : replacing) cache_.Removed(old);
                for (int64_t old : gave_way) cache_.Removed(old);
                if (!gave_way.empty()) replaced += ", replacing its own game at the address";
                cache_.Added(id, request.address, request.name);
            }
            return r;
        };
        const auto finished = [&](InsertResult r) -> std::optional<Outcome> {
            switch (r) {
                case InsertResult::Added:
                    return Outcome{std::string(kReplySuccess), what + replaced};
                case InsertResult::SourceFull:
                    return Outcome{std::string(kReplyError),
                                   what + ": " + std::to_string(settings_.max_games_per_source) +
                                       " games listed from " + source + " already"};
                case InsertResult::ListFull:
                    return Outcome{std::string(kReplyError), what + ": the list is full"};
                case InsertResult::NameTaken:
                case InsertResult::AddressTaken:
                    break;
            }
            return std::nullopt;
        };

        InsertResult r = attempt();
        if (auto done = finished(r)) return done;
        if (r == InsertResult::AddressTaken) continue;

        if (const auto holder = store_.FindByName(request.name)) {
            // The same game added again from where it was added gave way in the store's step;
            // a holder found here is someone else's game, or the adder's at another address.
            const auto verdict = may_replace(*holder, "name held by");
            if (!verdict) return std::nullopt;
            if (*verdict) return *verdict;
            replaced += ", replacing a silent game at " + holder->address;
            replacing.push_back(holder->id);
        }
        r = attempt();
        if (auto done = finished(r)) return done;
        if (r == InsertResult::NameTaken) return taken("name just taken");
    }
    return taken("address just taken");
}

std::optional<Outcome> ListService::Remove(const RemoveGamesRequest& request,
                                           const std::string& source, bool may_check) {
    // A host that answered before this request may have gone since: that is what a removal
    // says, above all its adder's. Only pings sent after it came in decide.
    const auto asked_at = std::chrono::steady_clock::now();
    std::vector<StoredGame> own;
    std::vector<StoredGame> others;
    size_t unknown = 0;
    size_t young = 0;
    size_t looked_at = 0;
    // Every name counts toward the cap, listed or not: a long list of unknown names costs as
    // much to look up as a list of real ones.
    for (const std::string& name : request.names) {
        if (looked_at >= settings_.max_checks_per_request) break;
        ++looked_at;
        auto game = store_.FindByName(name);
        if (!game) {
            ++unknown;
        } else if (Own(*game, source)) {
            own.push_back(std::move(*game));
        } else if (InGrace(*game)) {
            ++young;
        } else {
            others.push_back(std::move(*game));
        }
    }
    if (!may_check && (!own.empty() || !others.empty())) return std::nullopt;
    // The adder's own games first: its removal is the one that frees a name at once.
    size_t granted = budget_.Take(source, own.size() + others.size());
    const size_t unpinged = own.size() + others.size() - granted;
    const size_t own_granted = std::min(granted, own.size());
    own.resize(own_granted);
    others.resize(granted - own_granted);
    size_t removed = 0;
    for (int64_t id : Check(own, true, asked_at).dead) removed += RemoveGame(id);
    for (int64_t id : Check(others, false, asked_at).dead) removed += RemoveGame(id);
    std::string detail =
        "removed " + std::to_string(removed) + " of " + std::to_string(request.names.size());
    if (unknown) detail += ", " + std::to_string(unknown) + " not listed";
    if (young) detail += ", " + std::to_string(young) + " too new";
    if (unpinged) detail += ", " + std::to_string(unpinged) + " over the ping budget";
    if (looked_at < request.names.size()) {
        detail += ", " + std::to_string(request.names.size() - looked_at) + " left for the sweep";
    }
    return Outcome{std::string(kReplySuccess), detail};
}

SweepOutcome ListService::Sweep(std::stop_token stop) {
    std::vector<StoredGame> due;
    for (StoredGame& g : store_.ListGames()) {
        if (!InGrace(g)) due.push_back(std::move(g));
    }
    SweepOutcome outcome;
    const size_t batch = std::max<size_t>(1, settings_.sweep_batch);
    // Hosts silent for the first time are asked again once the confirmation time has passed.
    std::vector<StoredGame> again;
    const auto check = [&](const std::vector<StoredGame>& games, bool last_round) {
        for (size_t start = 0; start < games.size(); start += batch) {
            if (stop.stop_requested()) return;
            const auto first = games.begin() + static_cast<std::ptrdiff_t>(start);
            const auto end =
                games.begin() + static_cast<std::ptrdiff_t>(std::min(games.size(), start + batch));
            std::vector<StoredGame> part(first, end);
            const Verdicts verdicts = Check(part, false);
            // A cancelled check answers "alive" for all; nothing is dropped on its account.
            if (stop.stop_requested()) return;
            const std::unordered_set<int64_t> dead(verdicts.dead.begin(), verdicts.dead.end());
            const std::unordered_set<int64_t> suspect(verdicts.suspect.begin(),
                                                      verdicts.suspect.end());
            for (StoredGame& g : part) {
                if (dead.count(g.id)) {
                    // By id: a game added under the same name meanwhile is a different game.
                    if (RemoveGame(g.id)) ++outcome.removed;
                } else if (!last_round && suspect.count(g.id)) {
                    g.silent_since_ms = 1;  // known to be marked now
                    again.push_back(std::move(g));
                }
            }
        }
    };
    check(due, false);
    outcome.checked = due.size();
    if (!again.empty() && !stop.stop_requested() &&
        (settings_.confirm_silence.count() == 0 || WaitFor(stop, settings_.confirm_silence))) {
        check(again, true);
    }
    return outcome;
}

}  // namespace voidrun::listserver
