// The real program checking hosts itself: verified removal, replacement, grace period, sweep.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <thread>

#include "support/list_server_fixture.h"
#include "support/udp_responder.h"

namespace voidrun::listserver::testing {
namespace {

// Live hosts are responders on 127.0.83.x:28808; nothing listens on the silent addresses.
using LivenessTest = ListServerTest;

TEST_F(LivenessTest, RemovalPingsTheHostsItselfAndDropsOnlyTheSilentOnes) {
    UdpResponder live("127.0.83.10");
    ASSERT_TRUE(live.ok()) << live.error();
    auto server = Start({"--grace", "0", "--confirm-silence", "0"});
    ASSERT_TRUE(server->ok());
    const int port = server->port();
    ASSERT_EQ(Add(port, "Big+Fight", "127%2E0%2E83%2E10"), "SUCCESS");
    ASSERT_EQ(Add(port, "Alpha", "127%2E0%2E83%2E201"), "SUCCESS");

    // The lobby's body: the silent games in list order, "|" between them, spaces as "+".
    EXPECT_EQ(Remove(port, "Alpha|Big+Fight"), "SUCCESS");
    EXPECT_EQ(List(port), "127.0.83.10|Big Fight;");
    EXPECT_GE(live.pings(), 1);

    // The live game keeps its name; the removed one's name is free again.
    EXPECT_EQ(Add(port, "Big+Fight", "127%2E0%2E83%2E11"), "EXISTS");
    EXPECT_EQ(Add(port, "Alpha", "127%2E0%2E83%2E202"), "SUCCESS");
}

// Another lobby's removal found the host alive a moment ago; then the host quits and its own
// lobby asks for the game's removal: the host is asked again, not taken for alive on the word of
// the earlier answer.
TEST_F(LivenessTest, TheAddersRemovalAfterAnotherLobbysCheckPingsAfresh) {
    auto host = std::make_unique<UdpResponder>("127.0.83.30");
    ASSERT_TRUE(host->ok()) << host->error();
    auto server = Start({"--grace", "0"});
    ASSERT_TRUE(server->ok());
    const int port = server->port();
    ASSERT_EQ(Add(port, "Quitter", "127%2E0%2E83%2E30"), "SUCCESS");
    ASSERT_EQ(Remove(port, "Quitter", kOtherLobby), "SUCCESS");
    ASSERT_EQ(List(port), "127.0.83.30|Quitter;");
    ASSERT_GE(host->pings(), 1);
    host.reset();
    EXPECT_EQ(Remove(port, "Quitter"), "SUCCESS");
    EXPECT_EQ(List(port), "EMPTY") << server->Log();
}

TEST_F(LivenessTest, AnAddTakesOverTheNameOfAGameWhoseHostIsSilent) {
    UdpResponder live("127.0.83.20");
    UdpResponder other("127.0.83.21");
    ASSERT_TRUE(live.ok() && other.ok()) << live.error() << other.error();
    auto server = Start({"--grace", "0", "--confirm-silence", "0"});
    ASSERT_TRUE(server->ok());
    const int port = server->port();
    ASSERT_EQ(Add(port, "Zed", "127%2E0%2E83%2E203"), "SUCCESS");
    ASSERT_EQ(Add(port, "Yak", "127%2E0%2E83%2E20"), "SUCCESS");
    EXPECT_EQ(Add(port, "Zed", "127%2E0%2E83%2E21"), "SUCCESS");
    EXPECT_EQ(List(port), "127.0.83.20|Yak;=127.0.83.21|Zed;");
}

TEST_F(LivenessTest, ANewGameIsNeitherRemovedNorReplacedDuringItsGracePeriod) {
    auto server = Start({"--grace", "5", "--confirm-silence", "0"});
    ASSERT_TRUE(server->ok());
    const int port = server->port();
    ASSERT_EQ(Add(port, "Alpha", "127%2E0%2E83%2E204"), "SUCCESS");
    EXPECT_EQ(Remove(port, "Alpha", kOtherLobby), "SUCCESS");
    EXPECT_EQ(List(port), "127.0.83.204|Alpha;");
    EXPECT_EQ(Add(port, "Alpha", "127%2E0%2E83%2E205", kOtherLobby), "EXISTS");
    EXPECT_EQ(Add(port, "Beta", "127%2E0%2E83%2E204", kOtherLobby), "EXISTS");
    // Once the period is over, the next request that asks for it removes it.
    EXPECT_TRUE(WaitUntil(
        [&] {
            Remove(port, "Alpha", kOtherLobby);
            return List(port) == "EMPTY";
        },
        std::chrono::seconds(30)));
}

TEST_F(LivenessTest, TheSweepDropsSilentGamesThatNoLobbyAskedAbout) {
    UdpResponder live("127.0.83.30");
    ASSERT_TRUE(live.ok()) << live.error();
    auto server = Start({"--grace", "0", "--sweep-interval", "1", "--confirm-silence", "0"});
    ASSERT_TRUE(server->ok());
    const int port = server->port();
    ASSERT_EQ(Add(port, "Dead", "127%2E0%2E83%2E206"), "SUCCESS");
    ASSERT_EQ(Add(port, "Live", "127%2E0%2E83%2E30"), "SUCCESS");
    EXPECT_TRUE(
        WaitUntil([&] { return List(port) == "127.0.83.30|Live;"; }, std::chrono::seconds(30)))
        << List(port);
    EXPECT_TRUE(server->Logged("sweep: removed 1 of 2 games checked")) << server->Log();
    // Later sweeps ping the live host again and keep it.
    const int pings = live.pings();
    EXPECT_TRUE(WaitUntil([&] { return live.pings() > pings; }, std::chrono::seconds(30)));
    EXPECT_EQ(List(port), "127.0.83.30|Live;");
}

// Any lobby may ask for any removal, again and again. Each request is decided by pings sent after
// it came in (an earlier answer may be out of date), so each costs its sender's ping budget: the
// host behind a listed game gets no more pings than that budget allows, however many requests.
TEST_F(LivenessTest, RepeatedRemovalRequestsCostThePingBudgetOfTheirSender) {
    UdpResponder live("127.0.83.40");
    ASSERT_TRUE(live.ok()) << live.error();
    auto server = Start({"--grace", "0", "--confirm-silence", "0", "--pings-per-address", "5",
                         "--ping-period", "3600"});
    ASSERT_TRUE(server->ok());
    const int port = server->port();
    ASSERT_EQ(Add(port, "Target", "127%2E0%2E83%2E40"), "SUCCESS");
    for (int i = 0; i < 20; ++i) ASSERT_EQ(Remove(port, "Target", kOtherLobby), "SUCCESS");
    EXPECT_EQ(List(port), "127.0.83.40|Target;");
    // Five checks, each of at most three pings (the host answers the first one at once).
    EXPECT_GE(live.pings(), 5);
    EXPECT_LE(live.pings(), 15);
    EXPECT_TRUE(server->Logged("1 over the ping budget")) << server->Log();
}

// A host that ends asks for its own game's removal; from the address that added it one silent
// check suffices, with no grace period, so the name is free at once. Any other lobby still needs
// the game past its grace period and silent in two checks.
TEST_F(LivenessTest, TheAddersRemovalOfItsEndedGameFreesTheNameAtOnce) {
    auto server = Start({"--confirm-silence", "10"});
    ASSERT_TRUE(server->ok());
    const int port = server->port();
    ASSERT_EQ(Add(port, "Full+Test", "127%2E0%2E83%2E50"), "SUCCESS");
    ASSERT_EQ(Add(port, "Other", "127%2E0%2E83%2E51", kOtherLobby), "SUCCESS");
    EXPECT_EQ(Remove(port, "Full+Test|Other"), "SUCCESS");
    EXPECT_EQ(List(port), "127.0.83.51|Other;");
    EXPECT_EQ(Add(port, "Full+Test", "127%2E0%2E83%2E50"), "SUCCESS");
    EXPECT_TRUE(server->Logged("removegames SUCCESS (removed 1 of 2, 1 too new)")) << server->Log();
}

TEST_F(LivenessTest, TheAdderOfAGameStaysListedWhileItsHostAnswers) {
    UdpResponder live("127.0.83.52");
    ASSERT_TRUE(live.ok()) << live.error();
    auto server = Start();
    ASSERT_TRUE(server->ok());
    const int port = server->port();
    ASSERT_EQ(Add(port, "Alpha", "127%2E0%2E83%2E52"), "SUCCESS");
    EXPECT_EQ(Remove(port, "Alpha"), "SUCCESS");
    EXPECT_EQ(List(port), "127.0.83.52|Alpha;");
    EXPECT_GE(live.pings(), 1);
}

// The game port is fixed, so a host address holds one game: a host that hosts again under a new
// name replaces its old game when the add comes from where the old one was added; anyone else
// must wait until the old game fails the usual checks.
TEST_F(LivenessTest, AHostThatHostsAgainReplacesItsOwnGameOnly) {
    UdpResponder live("127.0.83.53");
    ASSERT_TRUE(live.ok()) << live.error();
    auto server = Start({"--grace", "1", "--confirm-silence", "0"});
    ASSERT_TRUE(server->ok());
    const int port = server->port();
    ASSERT_EQ(Add(port, "First+Name", "127%2E0%2E83%2E53"), "SUCCESS");
    ASSERT_EQ(Add(port, "Second+Name", "127%2E0%2E83%2E53"), "SUCCESS");
    EXPECT_EQ(List(port), "127.0.83.53|Second Name;");
    // Another lobby naming the same address: refused in the grace period and while the host
    // answers, accepted once it is silent.
    EXPECT_EQ(Add(port, "Third", "127%2E0%2E83%2E53", kOtherLobby), "EXISTS");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(Add(port, "Third", "127%2E0%2E83%2E53", kOtherLobby), "EXISTS");
    EXPECT_GE(live.pings(), 1);
    EXPECT_EQ(List(port), "127.0.83.53|Second Name;");
    ASSERT_EQ(Add(port, "Dead", "127%2E0%2E83%2E54"), "SUCCESS");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(Add(port, "Fourth", "127%2E0%2E83%2E54", kOtherLobby), "SUCCESS");
    EXPECT_EQ(List(port), "127.0.83.53|Second Name;=127.0.83.54|Fourth;");
}

}  // namespace
}  // namespace voidrun::listserver::testing
