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

    // The probe flies as a real ship may (tests/net/e2e_game.h: WalkTo) to 150 px above (or
    // below) the bot, pointing at it with the trigger held: the host fires its bullets from those
    // records and sees them strike the bot, which is what earns the probe the kill.
    bool botFired = false;
    int botFiring = 0;  // state messages in which the bot held its trigger
    const auto chase = [&](const WireFields& bot) {
        botFired = botFired || (bot.Controls & CtlFire) != 0;
        if ((bot.Controls & CtlFire) != 0) ++botFiring;
        PlayerRecord& self = probe.self();
        const bool above = bot.Y >= 150;
        probe.WalkTo(bot.X, above ? bot.Y - 150 : bot.Y + 150);
        float heading = std::atan2(bot.X - self.X, -(bot.Y - self.Y));  // 0 up, clockwise
        if (heading < 0) heading += static_cast<float>(2 * kHalfTurn);
        self.Heading = heading;
        self.Controls = CtlFire;
    };
    ASSERT_TRUE(probe.Watch(kBotDeadlineMs, [&](const std::string& text) {
        const auto records = ById(text);
        if (!records.contains(kBot) || !records.contains(*id)) return false;
        const WireFields& bot = records.at(kBot);
        chase(bot);
        // The bot's death, and the kill credited to the probe on the host's board.
        return bot.Deaths >= 1 && bot.KilledBy == *id && records.at(*id).Kills >= 1;
    })) << host.Stderr();

    // The probe's process took the bot's bullets: it dies, naming the bot, as a client does.
    // The host credits that death only when its own simulation saw the bot's bullets strike the
    // probe often enough, so the probe first stays in the bot's line while the bot fires at it
    // for two seconds; then the bot's kills rise by one for it. The bot's stray bullets may kill
    // the host's ship meanwhile; that death shows in the host's record no later than its credit,
    // and then the probe dies again to try once more.
    WireFields latestBot;
    WireFields latestHost;
    bool credited = false;
    for (int attempt = 0; attempt < 5 && !credited; ++attempt) {
        botFiring = 0;
        ASSERT_TRUE(probe.Watch(kBotDeadlineMs, [&](const std::string& text) {
            const auto records = ById(text);
            if (!records.contains(kBot) || !records.contains(0)) return false;
            latestBot = records.at(kBot);
            latestHost = records.at(0);
            chase(latestBot);
            probe.self().Controls = 0;  // only the bot fires now
            return botFiring >= 20;
        })) << host.Stderr();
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
    EXPECT_TRUE(botFired);
    EXPECT_TRUE(credited);
    EXPECT_EQ(host.Terminate(), 0);
}

}  // namespace
}  // namespace voidrun
