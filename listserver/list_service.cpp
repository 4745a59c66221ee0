// The list server's rules: listing, adding with replacement of dead games, verified removal,
// sweeps, and the limits that keep any one client from filling the list or steering the pings.
#include "list_service.h"

#include <algorithm>
#include <condition_variable>
#include <unordered_set>

#include "game_list_format.h"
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

ListService::ListService(GameStore& store, LivenessCheck& liveness, ServiceSettings settings,
                         std::function<int64_t()> now_ms)
    : store_(store),
      liveness_(liveness),
      settings_(settings),
      now_ms_(std::move(now_ms)),
      budget_(settings.probes_per_source, settings.probe_period) {}

bool ListService::InGrace(const StoredGame& game) const {
    // A clock set back makes a game look younger, never older: it is kept, not dropped.
    return now_ms_() - game.added_ms < settings_.grace.count();
}

Outcome ListService::Handle(const Request& request, const std::string& source) {
    struct Visitor {
        ListService& s;
        const std::string& source;
        Outcome operator()(const ListGamesRequest&) const { return s.ListGames(); }
        Outcome operator()(const AddGameRequest& r) const { return s.AddGame(r, source); }
        Outcome operator()(const RemoveGamesRequest& r) const { return s.RemoveGames(r, source); }
        Outcome operator()(const BadRequest& r) const {
            return {std::string(kReplyError), r.reason};
        }
    };
    return std::visit(Visitor{*this, source}, request);
}

void ListService::Changed() {
    std::lock_guard lock(mutex_);
    ++generation_;
}

Outcome ListService::ListGames() {
    uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        if (cached_list_ && cached_list_->first == generation_) return cached_list_->second;
        generation = generation_;
    }
    const std::vector<StoredGame> stored = store_.ListGames();
    std::vector<ListedGame> games;
    games.reserve(stored.size());
    for (const StoredGame& g : stored) games.push_back({g.address, g.name});
    Outcome outcome{FormatGameList(games), std::to_string(games.size()) + " games"};
    std::lock_guard lock(mutex_);
    // Kept only when nothing changed while the list was read.
    if (generation == generation_) cached_list_.emplace(generation, outcome);
    return outcome;
}

std::vector<int64_t> ListService::ConfirmedSilent(const std::vector<StoredGame>& games) {
    std::vector<uint32_t> addresses;
    std::vector<int64_t> ids;
    std::vector<int64_t> unprobeable;
    for (const StoredGame& g : games) {
        // An address that fails today's checks (listed by an older version) can never be
        // pinged: no host can prove itself alive there.
        const auto a = ParseHostAddress(g.address);
        if (a && !(settings_.unprobeable && settings_.unprobeable(*a))) {
            addresses.push_back(*a);
            ids.push_back(g.id);
        } else {
            unprobeable.push_back(g.id);
        }
    }
    std::vector<int64_t> confirmed = unprobeable;
    if (addresses.empty()) return confirmed;
    const std::vector<Liveness> answers = liveness_.Check(addresses);
    const int64_t now = now_ms_();
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < ids.size() && i < answers.size(); ++i) {
        if (answers[i] == Liveness::Alive) {
            silent_since_.erase(ids[i]);
            continue;
        }
        auto [it, first] = silent_since_.try_emplace(ids[i], now);
        // A clock set back restarts the wait rather than shortening it.
        if (!first && it->second > now) it->second = now;
        if (now - it->second >= settings_.confirm_silence.count()) confirmed.push_back(ids[i]);
    }
    return confirmed;
}

bool ListService::RemoveGame(int64_t id) {
    const bool removed = store_.Remove(id);
    {
        std::lock_guard lock(mutex_);
        silent_since_.erase(id);
    }
    if (removed) Changed();
    return removed;
}

Outcome ListService::AddGame(const AddGameRequest& request, const std::string& source) {
    const std::string what = "\"" + request.name + "\" at " + request.address;
    const Admission admission{source, settings_.max_games_per_source, settings_.max_games};
    const auto result = [&](InsertResult r, const std::string& extra) -> std::optional<Outcome> {
        switch (r) {
            case InsertResult::Added:
                Changed();
                return Outcome{std::string(kReplySuccess), what + extra};
            case InsertResult::SourceFull:
                return Outcome{std::string(kReplyError),
                               what + ": " + std::to_string(settings_.max_games_per_source) +
                                   " games listed from " + source + " already"};
            case InsertResult::ListFull:
                return Outcome{std::string(kReplyError), what + ": the list is full"};
            case InsertResult::NameTaken:
                break;
        }
        return std::nullopt;
    };
    const auto taken = [&](const char* why) {
        return Outcome{std::string(kReplyExists), what + ": " + why};
    };

    if (settings_.unprobeable && settings_.unprobeable(request.ipv4)) {
        return Outcome{std::string(kReplyError), what + ": a broadcast address of this network"};
    }
    if (auto done =
            result(store_.Insert(request.name, request.address, now_ms_(), admission), "")) {
        return *done;
    }
    const auto holder = store_.FindByName(request.name);
    if (!holder) {
        // Removed between the two steps: the name is free again.
        if (auto done =
                result(store_.Insert(request.name, request.address, now_ms_(), admission), "")) {
            return *done;
        }
        return taken("name just taken");
    }
    if (InGrace(*holder)) return taken("name held by a new game");
    if (budget_.Take(source, 1) == 0) return taken("no pings left for this address");
    if (ConfirmedSilent({*holder}).empty()) return taken("name held by a game not found dead");
    const InsertResult replaced =
        store_.Replace(holder->id, request.name, request.address, now_ms_(), admission);
    if (replaced == InsertResult::Added) {
        std::lock_guard lock(mutex_);
        silent_since_.erase(holder->id);
    }
    if (auto done = result(replaced, ", replacing a silent game at " + holder->address)) {
        return *done;
    }
    return taken("name just taken");
}

Outcome ListService::RemoveGames(const RemoveGamesRequest& request, const std::string& source) {
    std::vector<StoredGame> candidates;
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
        } else if (InGrace(*game)) {
            ++young;
        } else {
            candidates.push_back(std::move(*game));
        }
    }
    const size_t granted = budget_.Take(source, candidates.size());
    const size_t unpinged = candidates.size() - granted;
    candidates.resize(granted);
    size_t removed = 0;
    for (int64_t id : ConfirmedSilent(candidates)) {
        if (RemoveGame(id)) ++removed;
    }
    std::string detail =
        "removed " + std::to_string(removed) + " of " + std::to_string(request.names.size());
    if (unknown) detail += ", " + std::to_string(unknown) + " not listed";
    if (young) detail += ", " + std::to_string(young) + " too new";
    if (unpinged) detail += ", " + std::to_string(unpinged) + " over the ping budget";
    if (looked_at < request.names.size()) {
        detail += ", " + std::to_string(request.names.size() - looked_at) + " left for the sweep";
    }
    return {std::string(kReplySuccess), detail};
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
            const std::vector<StoredGame> part(first, end);
            const std::vector<int64_t> confirmed = ConfirmedSilent(part);
            // A cancelled check answers "alive" for all; nothing is dropped on its account.
            if (stop.stop_requested()) return;
            const std::unordered_set<int64_t> dead(confirmed.begin(), confirmed.end());
            for (const StoredGame& g : part) {
                if (dead.count(g.id)) {
                    // By id: a game added under the same name meanwhile is a different game.
                    if (RemoveGame(g.id)) ++outcome.removed;
                } else if (!last_round) {
                    std::lock_guard lock(mutex_);
                    if (silent_since_.count(g.id)) again.push_back(g);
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
