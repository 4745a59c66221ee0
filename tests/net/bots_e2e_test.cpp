// End to end: a host's computer players as a hand-made client of the protocol sees them: players
// with names and records of their own, shooting, killed by its bullets and credited for its death.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "e2e_game.h"

namespace voidrun {
namespace {

using namespace e2e;

constexpr int kBotDeadlineMs = 60000;

// The records of one state message by id.
std::map<int16_t, WireFields> ById(const std::string& text) {
    std::map<int16_t, WireFields> records;
    for (const WireFields& r : RecordsOf(text)) records[r.Id] = r;
    return records;
}

TEST(Bots, AClientOfTheProtocolSeesThemAsPlayersThatFly) {
    GameProcess host({"--host", "--player", "Ace", "--classic", "--bots", "2"}, true);
    Probe probe("Probe");
    const auto pong = probe.Ping();
    ASSERT_TRUE(pong) << host.Stderr();
    const auto reply = ParsePingReply(*pong);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->playerCount, 3);  // the host and its two bots
    const auto id = probe.Join();
    ASSERT_TRUE(id) << host.Stderr();
    EXPECT_EQ(*id, 3);

    // Both bots in the host's state, then each one's record moving on: it turns, moves or fires
    // (aimed at a ship that sits still, it fires; farther than it likes, it thrusts).
    std::map<int16_t, WireFields> first;
    std::map<int16_t, bool> acted;
    std::map<int16_t, WireFields> later;
    ASSERT_TRUE(probe.Watch(kBotDeadlineMs, [&](const std::string& text) {
        const auto records = ById(text);
        if (!records.contains(1) || !records.contains(2) || !records.contains(*id)) return false;
        if (first.empty()) first = records;
        later = records;
        for (const int16_t bot : {1, 2}) {
            const WireFields& was = first[bot];
            const WireFields& now = later[bot];
            acted[bot] = acted[bot] || now.Heading != was.Heading || now.X != was.X ||
                         now.Y != was.Y || (now.Controls & CtlFire) != 0;
        }
        return acted[1] && acted[2] && later[1].Sequence - first[1].Sequence >= 30;
    })) << host.Stderr();
    EXPECT_EQ(TrimSpaces(later[0].Name), "Ace");
    EXPECT_EQ(TrimSpaces(later[1].Name), "Bot Vega");
    EXPECT_EQ(TrimSpaces(later[2].Name), "Bot Rigel");
    for (const int16_t bot : {1, 2}) {
        SCOPED_TRACE(bot);
        EXPECT_GT(later[bot].Sequence, first[bot].Sequence);
    }
    EXPECT_EQ(host.Terminate(), 0);
}

TEST(Bots, ABotDiesByAClientsBulletsAndIsCreditedForItsDeath) {
    GameProcess host({"--host", "--player", "Ace", "--classic", "--bots", "1"}, true);
    Probe probe("Probe");
    ASSERT_TRUE(probe.Ping()) << host.Stderr();
    const auto id = probe.Join();
    ASSERT_TRUE(id) << host.Stderr();
    constexpr int16_t kBot = 1;
    // Send periods of the bot's fire, pointing the probe's way, after which the probe dies: 48
    // bullets, more than the host must have seen hit a ship to credit its death, and far fewer
    // than make a ship that never dies a cheat.
    constexpr int kFiringPeriods = 8;

    // The probe keeps 100 px above (or below) the bot, flying there at a real ship's pace and
    // then at the bot's own velocity, pointing at it with the trigger held; the host flies its
    // ship from that record, and the bot is the only ship in its line. The bot cannot outrun
    // bullets that carry its own velocity, nor sidestep a stream along its nose. The probe
    // changes sides only near the field's edge, so it seldom has far to go.
    //
    // The bot fires back. The probe's process takes its bullets: once the bot has fired on it
    // for kFiringPeriods since its last death, the probe dies, naming the bot, as a client does,
    // and the bot's kills rise by one for it. The bot's stray bullets may kill the host's ship
    // meanwhile; that death shows in the host's record no later than its credit, and then the
    // probe waits for its next death.
    bool above = true;
    int firingPeriods = 0;
    bool probeCredited = false;  // the bot's death, and the kill credited to the probe
    bool botCredited = false;    // the probe's death, and the kill credited to the bot
    bool waitingForCredit = false;
    int16_t botKills = 0;
    int16_t hostDeaths = 0;
    probe.self().Controls = CtlFire;
    ASSERT_TRUE(probe.Watch(2 * kBotDeadlineMs, [&](const std::string& text) {
        const auto records = ById(text);
        if (!records.contains(kBot) || !records.contains(0) || !records.contains(*id)) {
            return false;
        }
        const WireFields& bot = records.at(kBot);
        const WireFields& hostShip = records.at(0);
        if (above && bot.Y < 100) above = false;
        if (!above && bot.Y > kFieldHeight - 100) above = true;
        probe.WalkTo(bot.X, above ? bot.Y - 100 : bot.Y + 100);
        PlayerRecord& self = probe.self();
        self.Heading = above ? static_cast<float>(kHalfTurn) : 0;
        probeCredited =
            probeCredited || (bot.Deaths >= 1 && bot.KilledBy == *id && records.at(*id).Kills >= 1);
        if (waitingForCredit) {
            if (hostShip.Deaths != hostDeaths) {
                waitingForCredit = false;
            } else if (bot.Kills != botKills) {
                EXPECT_EQ(bot.Kills, botKills + 1);
                waitingForCredit = false;
                botCredited = true;
            }
        }
        const double dx = std::remainder(self.X - bot.X, static_cast<double>(kFieldWidth));
        const double dy = std::remainder(self.Y - bot.Y, static_cast<double>(kFieldHeight));
        const double off = std::remainder(bot.Heading - std::atan2(dx, -dy), kFullTurn);
        firingPeriods += std::fabs(off) < 0.2 && (bot.Controls & CtlFire) != 0 ? 1 : 0;
        // A death the host did not credit (it saw too few of the hits) earns nothing: the probe
        // dies again after the bot's next kFiringPeriods.
        if (firingPeriods >= kFiringPeriods) {
            firingPeriods = 0;
            self.Deaths = static_cast<int16_t>(self.Deaths + 1);
            self.KilledBy = kBot;
            waitingForCredit = !botCredited;
            botKills = bot.Kills;
            hostDeaths = hostShip.Deaths;
        }
        return probeCredited && botCredited;
    })) << host.Stderr();
    EXPECT_EQ(host.Terminate(), 0);
}

}  // namespace
}  // namespace voidrun
