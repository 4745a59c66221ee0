// The list server's rules: listing, adding with replacement of dead games, verified removal,
// sweeps.
#include "list_service.h"

#include <algorithm>

#include "game_list_format.h"
#include "replies.h"

namespace voidrun::listserver {

namespace {

// The store keeps addresses in the form they were validated in, so this cannot fail for a
// stored game; a game whose address does not parse is left alone rather than guessed at.
std::optional<uint32_t> StoredAddress(const StoredGame& game) {
    return ParseHostAddress(game.address);
}

// Pings the hosts of `games` and returns the ids of those that stayed silent.
std::vector<int64_t> SilentGames(LivenessCheck& liveness, const std::vector<StoredGame>& games) {
    std::vector<uint32_t> addresses;
    std::vector<int64_t> ids;
    for (const StoredGame& g : games) {
        if (const auto a = StoredAddress(g)) {
            addresses.push_back(*a);
            ids.push_back(g.id);
        }
    }
    std::vector<int64_t> silent;
    if (addresses.empty()) return silent;
    const std::vector<Liveness> answers = liveness.Check(addresses);
    for (size_t i = 0; i < ids.size() && i < answers.size(); ++i) {
        if (answers[i] == Liveness::Silent) silent.push_back(ids[i]);
    }
    return silent;
}

}  // namespace

int64_t WallClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

ListService::ListService(GameStore& store, LivenessCheck& liveness, ServiceSettings settings,
                         std::function<int64_t()> now_ms)
    : store_(store), liveness_(liveness), settings_(settings), now_ms_(std::move(now_ms)) {}

bool ListService::InGrace(const StoredGame& game) const {
    // A clock set back makes a game look younger, never older: it is kept, not dropped.
    return now_ms_() - game.added_ms < settings_.grace.count();
}

Outcome ListService::Handle(const Request& request) {
    struct Visitor {
        ListService& s;
        Outcome operator()(const ListGamesRequest&) const { return s.ListGames(); }
        Outcome operator()(const AddGameRequest& r) const { return s.AddGame(r); }
        Outcome operator()(const RemoveGamesRequest& r) const { return s.RemoveGames(r); }
        Outcome operator()(const BadRequest& r) const {
            return {std::string(kReplyError), r.reason};
        }
    };
    return std::visit(Visitor{*this}, request);
}

Outcome ListService::ListGames() {
    const std::vector<StoredGame> stored = store_.ListGames();
    std::vector<ListedGame> games;
    games.reserve(stored.size());
    for (const StoredGame& g : stored) games.push_back({g.address, g.name});
    return {FormatGameList(games), std::to_string(games.size()) + " games"};
}

Outcome ListService::AddGame(const AddGameRequest& request) {
    const std::string what = "\"" + request.name + "\" at " + request.address;
    const auto added = [&] { return Outcome{std::string(kReplySuccess), what}; };
    const auto taken = [&](const char* why) {
        return Outcome{std::string(kReplyExists), what + ": " + why};
    };

    if (store_.Insert(request.name, request.address, now_ms_()) == InsertResult::Added) {
        return added();
    }
    const auto holder = store_.FindByName(request.name);
    if (!holder) {
        // Removed between the two steps: the name is free again.
        if (store_.Insert(request.name, request.address, now_ms_()) == InsertResult::Added) {
            return added();
        }
        return taken("name just taken");
    }
    if (InGrace(*holder)) return taken("name held by a new game");
    if (SilentGames(liveness_, {*holder}).empty()) return taken("name held by a live game");
    if (store_.Replace(holder->id, request.name, request.address, now_ms_()) ==
        InsertResult::Added) {
        return Outcome{std::string(kReplySuccess),
                       what + ", replacing a silent game at " + holder->address};
    }
    return taken("name just taken");
}

Outcome ListService::RemoveGames(const RemoveGamesRequest& request) {
    std::vector<StoredGame> candidates;
    size_t unknown = 0;
    size_t young = 0;
    for (const std::string& name : request.names) {
        if (candidates.size() >= settings_.max_checks_per_request) break;
        auto game = store_.FindByName(name);
        if (!game) {
            ++unknown;
        } else if (InGrace(*game)) {
            ++young;
        } else {
            candidates.push_back(std::move(*game));
        }
    }
    size_t removed = 0;
    for (int64_t id : SilentGames(liveness_, candidates)) {
        if (store_.Remove(id)) ++removed;
    }
    std::string detail =
        "removed " + std::to_string(removed) + " of " + std::to_string(request.names.size());
    if (unknown) detail += ", " + std::to_string(unknown) + " not listed";
    if (young) detail += ", " + std::to_string(young) + " too new";
    const size_t looked_at = candidates.size() + unknown + young;
    if (looked_at < request.names.size()) {
        detail += ", " + std::to_string(request.names.size() - looked_at) + " left for the sweep";
    }
    return {std::string(kReplySuccess), detail};
}

SweepOutcome ListService::Sweep() {
    std::vector<StoredGame> due;
    for (StoredGame& g : store_.ListGames()) {
        if (!InGrace(g)) due.push_back(std::move(g));
    }
    SweepOutcome outcome;
    const size_t batch = std::max<size_t>(1, settings_.sweep_batch);
    for (size_t start = 0; start < due.size(); start += batch) {
        const auto first = due.begin() + static_cast<std::ptrdiff_t>(start);
        const auto last =
            due.begin() + static_cast<std::ptrdiff_t>(std::min(due.size(), start + batch));
        const std::vector<StoredGame> part(first, last);
        outcome.checked += part.size();
        for (int64_t id : SilentGames(liveness_, part)) {
            // By id: a game added under the same name meanwhile is a different game.
            if (store_.Remove(id)) ++outcome.removed;
        }
    }
    return outcome;
}

}  // namespace voidrun::listserver
