// Scores of players dropped for silence, kept a minute for their return.
#include "game/kept_scores.h"

#include <algorithm>

#include "base/tick.h"

namespace voidrun {
namespace {

// Forgets the scores kept for longer than kKeptScoreMs.
void ForgetOldScores(GameState& state, int32_t now) {
    // The test is strict, so a score exactly 60000 ms old is still kept and one of 60001 ms goes.
    std::erase_if(state.KeptScores, [now](const KeptScore& kept) {
        return TicksSince(now, kept.DroppedAt) > kKeptScoreMs;
    });
}

}  // namespace

void KeepScore(GameState& state, const PlayerRecord& player, int32_t now) {
    ForgetOldScores(state, now);
    const std::string& name = player.JoinedName.empty() ? player.Name : player.JoinedName;
    std::erase_if(state.KeptScores, [&](const KeptScore& kept) {
        return kept.Address.SameEndpoint(player.Address) && kept.Name == name;
    });
    if (state.KeptScores.size() >= kMaxKeptScores) state.KeptScores.erase(state.KeptScores.begin());
    state.KeptScores.push_back(
        {player.Address, name, player.Kills, player.Deaths, player.CreditedDeaths, now});
}

std::optional<KeptScore> TakeKeptScore(GameState& state, const SocketAddress& address,
                                       const std::string& name, int32_t now) {
    ForgetOldScores(state, now);
    const auto found =
        std::find_if(state.KeptScores.begin(), state.KeptScores.end(), [&](const KeptScore& kept) {
            return kept.Address.SameEndpoint(address) && kept.Name == name;
        });
    if (found == state.KeptScores.end()) return std::nullopt;
    const KeptScore kept = *found;
    state.KeptScores.erase(found);
    return kept;
}

}  // namespace voidrun
