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

    // The probe keeps 100 px above (or below) the bot at the bot's own velocity, pointing at it
    // with the trigger held; the host flies its ship from that record, and the bot is the only
    // ship in its line. The bot cannot outrun bullets that carry its own velocity, nor sidestep
    // a stream along its nose.
    bool botFired = false;
    ASSERT_TRUE(probe.Watch(kBotDeadlineMs, [&](const std::string& text) {
        const auto records = ById(text);
        if (!records.contains(kBot) || !records.contains(*id)) return false;
        const WireFields& bot = records.at(kBot);
        botFired = botFired || (bot.Controls & CtlFire) != 0;
        PlayerRecord& self = probe.self();
        const bool above = bot.Y >= 100;
        self.X = bot.X;
        self.Y = above ? bot.Y - 100 : bot.Y + 100;
        self.Heading = above ? static_cast<float>(kHalfTurn) : 0;
        self.Speed = bot.Speed;
        self.Course = bot.Course;
        self.Controls = CtlFire;
        // The bot's death, and the kill credited to the probe on the host's board.
        return bot.Deaths >= 1 && bot.KilledBy == *id && records.at(*id).Kills >= 1;
    })) << host.Stderr();
    probe.self().Controls = 0;
    // Facing the probe, in range, it fired back at some point.
    ASSERT_TRUE(botFired || probe.Watch(kBotDeadlineMs, [&](const std::string& text) {
        const auto records = ById(text);
        return records.contains(kBot) && (records.at(kBot).Controls & CtlFire) != 0;
    })) << host.Stderr();

    // The probe's process took the bot's bullets: it died, naming the bot, as a client does.
    // The bot's kills rise by one for it. Its stray bullets may kill the host's ship meanwhile;
    // that death shows in the host's record no later than its credit, and then the probe dies
    // again to try once more.
    WireFields latestBot;
    WireFields latestHost;
    ASSERT_TRUE(probe.Watch(kStartDeadlineMs, [&](const std::string& text) {
        const auto records = ById(text);
        if (!records.contains(kBot) || !records.contains(0)) return false;
        latestBot = records.at(kBot);
        latestHost = records.at(0);
        return true;
    }));
    bool credited = false;
    for (int attempt = 0; attempt < 5 && !credited; ++attempt) {
        const int16_t kills = latestBot.Kills;
        const int16_t hostDeaths = latestHost.Deaths;
        probe.self().Deaths = static_cast<int16_t>(probe.self().Deaths + 1);
        probe.self().KilledBy = kBot;
        bool hostDied = false;
        ASSERT_TRUE(probe.Watch(kBotDeadlineMs, [&](const std::string& text) {
            const auto records = ById(text);
            if (!records.contains(kBot) || !records.contains(0)) return false;
            latestBot = records.at(kBot);
            latestHost = records.at(0);
            hostDied = latestHost.Deaths != hostDeaths;
            credited = !hostDied && latestBot.Kills > kills;
            return hostDied || credited;
        })) << host.Stderr();
        if (credited) {
            EXPECT_EQ(latestBot.Kills, kills + 1);
        }
    }
    EXPECT_TRUE(credited);
    EXPECT_EQ(host.Terminate(), 0);
}

}  // namespace
}  // namespace voidrun
