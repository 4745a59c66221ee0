// The list rules: replacement of dead games, verified removal, the grace period, bounded pings,
// confirmed silence and the limits per client address.
#include "list_service.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "sqlite_game_store.h"
#include "temp_folder.h"

namespace voidrun::listserver {
namespace {

using std::chrono::milliseconds;

constexpr uint32_t Ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return (uint32_t{a} << 24) | (uint32_t{b} << 16) | (uint32_t{c} << 8) | d;
}

// Answers from a table (addresses not in it are silent) and records every address asked about.
class ScriptedLiveness : public LivenessCheck {
  public:
    std::map<uint32_t, Liveness> answers;
    std::vector<uint32_t> asked;
    std::vector<Liveness> Check(const std::vector<uint32_t>& addresses) override {
        std::vector<Liveness> out;
        for (uint32_t a : addresses) {
            asked.push_back(a);
            const auto it = answers.find(a);
            out.push_back(it == answers.end() ? Liveness::Silent : it->second);
        }
        return out;
    }
};

class ListServiceTest : public ::testing::Test {
  protected:
    static constexpr int64_t kGraceMs = 30000;
    // Another lobby than the one that adds the games, unless a test says otherwise.
    static constexpr const char* kOther = "10.9.9.2";

    ListServiceTest() : store_(dir_.File("games.db"), 2) { Configure(Settings()); }

    // One silent check suffices unless a test asks for confirmation.
    static ServiceSettings Settings() {
        ServiceSettings s;
        s.grace = milliseconds(kGraceMs);
        s.max_checks_per_request = 4;
        s.sweep_batch = 3;
        s.confirm_silence = milliseconds(0);
        return s;
    }
    void Configure(const ServiceSettings& settings) {
        service_ =
            std::make_unique<ListService>(store_, liveness_, settings, [this] { return now_ms_; });
    }

    std::string Send(const std::string& body, const std::string& source = "10.9.9.1") {
        return service_->Handle(ParseRequest(body), source).reply;
    }
    std::string Add(const std::string& name, const std::string& ip,
                    const std::string& source = "10.9.9.1") {
        return Send("action=addgame&gamename=" + name + "&gameip=" + ip, source);
    }
    std::string List() { return Send("action=listgames"); }
    void Alive(uint32_t ip) { liveness_.answers[ip] = Liveness::Alive; }

    voidrun::testing::TempFolder dir_;
    SqliteGameStore store_;
    ScriptedLiveness liveness_;
    int64_t now_ms_ = 1'700'000'000'000;
    std::unique_ptr<ListService> service_;
};

TEST_F(ListServiceTest, AddsListInOrderAndRefusesATakenNameWithoutPingingDuringGrace) {
    EXPECT_EQ(List(), "EMPTY");
    EXPECT_EQ(Add("Big+Fight", "10%2E0%2E0%2E5"), "SUCCESS");
    EXPECT_EQ(Add("Alpha", "10%2E0%2E0%2E6"), "SUCCESS");
    EXPECT_EQ(Add("Big+Fight", "10%2E0%2E0%2E7", kOther), "EXISTS");
    EXPECT_EQ(Add("Big+Fight", "10%2E0%2E0%2E7"), "EXISTS");  // the adder too, at another address
    EXPECT_EQ(List(), "10.0.0.5|Big Fight;=10.0.0.6|Alpha;");
    EXPECT_TRUE(liveness_.asked.empty());
}

TEST_F(ListServiceTest, ATakenNameIsReplacedOnlyWhenItsHostIsSilentAfterTheGracePeriod) {
    Add("Alpha", "10%2E0%2E0%2E1");
    Add("Beta", "10%2E0%2E0%2E2");
    Alive(Ip(10, 0, 0, 2));

    now_ms_ += kGraceMs - 1;
    EXPECT_EQ(Add("Alpha", "10%2E0%2E0%2E9", kOther), "EXISTS");  // still within the grace period
    EXPECT_TRUE(liveness_.asked.empty());

    now_ms_ += 1;
    EXPECT_EQ(Add("Beta", "10%2E0%2E0%2E9", kOther), "EXISTS");  // its host answers
    EXPECT_EQ(liveness_.asked, (std::vector<uint32_t>{Ip(10, 0, 0, 2)}));

    EXPECT_EQ(Add("Alpha", "10%2E0%2E0%2E9", kOther), "SUCCESS");  // its host is silent
    EXPECT_EQ(List(), "10.0.0.2|Beta;=10.0.0.9|Alpha;");

    // The replacement has a grace period of its own.
    EXPECT_EQ(Add("Alpha", "10%2E0%2E0%2E8"), "EXISTS");
    EXPECT_EQ(liveness_.asked.size(), 2u);
}

TEST_F(ListServiceTest, RemovalDropsOnlySilentHostsPastTheirGracePeriod) {
    Add("Live", "10%2E0%2E0%2E1");
    Add("Dead", "10%2E0%2E0%2E2");
    Alive(Ip(10, 0, 0, 1));
    now_ms_ += kGraceMs;
    Add("Young", "10%2E0%2E0%2E3");  // silent too, but just added

    EXPECT_EQ(Send("action=removegames&gamelist=Live|Dead|Young", kOther), "SUCCESS");
    EXPECT_EQ(List(), "10.0.0.1|Live;=10.0.0.3|Young;");
    EXPECT_EQ(liveness_.asked, (std::vector<uint32_t>{Ip(10, 0, 0, 1), Ip(10, 0, 0, 2)}));

    now_ms_ += kGraceMs;
    EXPECT_EQ(Send("action=removegames&gamelist=Young", kOther), "SUCCESS");
    EXPECT_EQ(List(), "10.0.0.1|Live;");
}

TEST_F(ListServiceTest, RemovalOfNamesThatAreNotListedPingsNobody) {
    Add("Alpha", "10%2E0%2E0%2E1");
    now_ms_ += kGraceMs;
    EXPECT_EQ(Send("action=removegames&gamelist=Ghost|Phantom"), "SUCCESS");
    EXPECT_TRUE(liveness_.asked.empty());
    EXPECT_EQ(List(), "10.0.0.1|Alpha;");
}

TEST_F(ListServiceTest, OneRemovalRequestPingsABoundedNumberOfHosts) {
    std::string list;
    for (char c = 'A'; c <= 'J'; ++c) {
        const std::string name = std::string("Game") + c;
        Add(name, "10%2E0%2E1%2E" + std::to_string(c));
        list += (list.empty() ? "" : "|") + name;
    }
    now_ms_ += kGraceMs;
    EXPECT_EQ(Send("action=removegames&gamelist=" + list), "SUCCESS");
    EXPECT_EQ(liveness_.asked.size(), 4u);
    EXPECT_EQ(service_->ListGames().detail, "6 games");
}

TEST_F(ListServiceTest, BadRequestsChangeNothing) {
    Add("Alpha", "10%2E0%2E0%2E1");
    const std::string before = List();
    for (const char* body : {"action=addgame&gamename=Al%7Cpha&gameip=10%2E0%2E0%2E2",
                             "action=addgame&gamename=Beta&gameip=10%2E0%2E0",
                             "action=removegames&gamelist=Alpha||", "action=wipe"}) {
        EXPECT_EQ(Send(body), "ERR") << body;
    }
    EXPECT_EQ(List(), before);
}

TEST_F(ListServiceTest, SweepDropsSilentHostsPastGraceInBatches) {
    for (int i = 1; i <= 7; ++i) {
        Add(std::string("G") + static_cast<char>('a' + i), "10%2E0%2E2%2E" + std::to_string(i));
    }
    Alive(Ip(10, 0, 2, 2));
    Alive(Ip(10, 0, 2, 5));
    now_ms_ += kGraceMs;
    Add("Fresh", "10%2E0%2E2%2E99");

    const SweepOutcome outcome = service_->Sweep();
    EXPECT_EQ(outcome.checked, 7u);
    EXPECT_EQ(outcome.removed, 5u);
    EXPECT_EQ(List(), "10.0.2.2|Gc;=10.0.2.5|Gf;=10.0.2.99|Fresh;");
    EXPECT_EQ(liveness_.asked.size(), 7u);  // "Fresh" was not pinged
}

// A clock set back must never make a game look older than it is.
TEST_F(ListServiceTest, AClockSetBackKeepsGamesInsteadOfDroppingThem) {
    Add("Alpha", "10%2E0%2E0%2E1");
    now_ms_ -= 3'600'000;
    EXPECT_EQ(Send("action=removegames&gamelist=Alpha", kOther), "SUCCESS");
    EXPECT_EQ(service_->Sweep().checked, 0u);
    EXPECT_EQ(List(), "10.0.0.1|Alpha;");
}

// One lost round of pings must not cost a live game its name: the host has to be silent in two
// checks at least the confirmation time apart, and an answer in between starts it over.
TEST_F(ListServiceTest, ANameIsTakenOverOnlyAfterTwoSilentChecksFarEnoughApart) {
    ServiceSettings settings = Settings();
    settings.confirm_silence = milliseconds(10000);
    Configure(settings);
    Add("Alpha", "10%2E0%2E0%2E1");
    now_ms_ += kGraceMs;

    EXPECT_EQ(Add("Alpha", "10%2E0%2E0%2E9", kOther), "EXISTS");  // first silence
    now_ms_ += 9999;
    EXPECT_EQ(Add("Alpha", "10%2E0%2E0%2E9", kOther), "EXISTS");  // not far enough apart
    Alive(Ip(10, 0, 0, 1));
    now_ms_ += 1;
    EXPECT_EQ(Add("Alpha", "10%2E0%2E0%2E9", kOther), "EXISTS");  // it answered: starts over
    liveness_.answers.clear();
    EXPECT_EQ(Add("Alpha", "10%2E0%2E0%2E9", kOther), "EXISTS");
    now_ms_ += 10000;
    EXPECT_EQ(Add("Alpha", "10%2E0%2E0%2E9", kOther), "SUCCESS");
    EXPECT_EQ(List(), "10.0.0.9|Alpha;");
}

TEST_F(ListServiceTest, RemovalAndSweepAlsoWaitForTheSecondSilentCheck) {
    ServiceSettings settings = Settings();
    settings.confirm_silence = milliseconds(10000);
    Configure(settings);
    Add("Alpha", "10%2E0%2E0%2E1");
    Add("Beta", "10%2E0%2E0%2E2");
    now_ms_ += kGraceMs;
    EXPECT_EQ(Send("action=removegames&gamelist=Alpha", kOther), "SUCCESS");
    EXPECT_EQ(List(), "10.0.0.1|Alpha;=10.0.0.2|Beta;");
    now_ms_ += 10000;
    EXPECT_EQ(Send("action=removegames&gamelist=Alpha", kOther), "SUCCESS");
    EXPECT_EQ(List(), "10.0.0.2|Beta;");
    // The sweep asks again itself, after the confirmation time (here: a stop ends its wait, and
    // with it the sweep, dropping nothing that was silent only once).
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(service_->Sweep(stop.get_token()).removed, 0u);
    EXPECT_EQ(List(), "10.0.0.2|Beta;");
}

TEST_F(ListServiceTest, GamesPerClientAddressAndInAllAreLimited) {
    ServiceSettings settings = Settings();
    settings.max_games_per_source = 2;
    settings.max_games = 3;
    Configure(settings);
    EXPECT_EQ(Add("Alpha", "10%2E0%2E0%2E1", "10.9.9.1"), "SUCCESS");
    EXPECT_EQ(Add("Beta", "10%2E0%2E0%2E2", "10.9.9.1"), "SUCCESS");
    EXPECT_EQ(Add("Gamma", "10%2E0%2E0%2E3", "10.9.9.1"), "ERR");
    EXPECT_EQ(Add("Gamma", "10%2E0%2E0%2E3", "10.9.9.2"), "SUCCESS");
    EXPECT_EQ(Add("Delta", "10%2E0%2E0%2E4", "10.9.9.3"), "ERR");  // the list is full
    // A taken name is still answered as taken.
    EXPECT_EQ(Add("Alpha", "10%2E0%2E0%2E4", "10.9.9.3"), "EXISTS");
    // A removed game frees its place.
    now_ms_ += kGraceMs;
    Send("action=removegames&gamelist=Beta");
    EXPECT_EQ(Add("Delta", "10%2E0%2E0%2E4", "10.9.9.1"), "SUCCESS");
    EXPECT_EQ(List(), "10.0.0.1|Alpha;=10.0.0.3|Gamma;=10.0.0.4|Delta;");
}

TEST_F(ListServiceTest, NamesThatAreNotListedCountTowardTheChecksOfARequest) {
    Add("Real", "10%2E0%2E0%2E1");
    now_ms_ += kGraceMs;
    // The cap is 4 here: the listed name comes fifth and is never looked at.
    EXPECT_EQ(Send("action=removegames&gamelist=Aa|Bb|Cc|Dd|Real"), "SUCCESS");
    EXPECT_TRUE(liveness_.asked.empty());
    EXPECT_EQ(List(), "10.0.0.1|Real;");
}

TEST_F(ListServiceTest, OneClientAddressCanHaveOnlySoManyHostsPingedPerPeriod) {
    ServiceSettings settings = Settings();
    settings.probes_per_source = 3;
    settings.probe_period = std::chrono::hours(1);
    settings.max_checks_per_request = 64;
    Configure(settings);
    std::string list;
    for (char c = 'A'; c <= 'E'; ++c) {
        Add(std::string("Game") + c, "10%2E0%2E1%2E" + std::to_string(c), "10.9.9.7");
        list += (list.empty() ? "" : "|") + std::string("Game") + c;
    }
    now_ms_ += kGraceMs;
    Send("action=removegames&gamelist=" + list, "10.9.9.1");
    EXPECT_EQ(liveness_.asked.size(), 3u);
    Send("action=removegames&gamelist=" + list, "10.9.9.1");
    EXPECT_EQ(Add("GameE", "10%2E0%2E0%2E9", "10.9.9.1"), "EXISTS");  // budget spent: no ping
    EXPECT_EQ(liveness_.asked.size(), 3u);
    // Another address has a budget of its own.
    Send("action=removegames&gamelist=" + list, "10.9.9.2");
    EXPECT_EQ(liveness_.asked.size(), 5u);
    EXPECT_EQ(List(), "EMPTY");
}

TEST_F(ListServiceTest, ABroadcastAddressOfTheServersNetworksIsRefused) {
    ServiceSettings settings = Settings();
    settings.unprobeable = [](uint32_t a) { return a == Ip(10, 0, 0, 255); };
    Configure(settings);
    EXPECT_EQ(Add("Alpha", "10%2E0%2E0%2E255"), "ERR");
    EXPECT_EQ(Add("Alpha", "10%2E0%2E0%2E254"), "SUCCESS");
}

// The lobby that added a game asks for its removal when the game ends: one silent check frees
// the name, even within the grace period. A host that still answers stays listed.
TEST_F(ListServiceTest, TheAddersRemovalNeedsOneSilentCheckAndNoGracePeriod) {
    ServiceSettings settings = Settings();
    settings.confirm_silence = milliseconds(10000);
    Configure(settings);
    Add("Alpha", "10%2E0%2E0%2E1");
    Add("Beta", "10%2E0%2E0%2E2");
    Alive(Ip(10, 0, 0, 2));
    EXPECT_EQ(Send("action=removegames&gamelist=Alpha|Beta"), "SUCCESS");
    EXPECT_EQ(List(), "10.0.0.2|Beta;");
    EXPECT_EQ(Add("Alpha", "10%2E0%2E0%2E1"), "SUCCESS");
    // From anyone else the grace period and the two checks still hold.
    now_ms_ += kGraceMs;
    EXPECT_EQ(Send("action=removegames&gamelist=Alpha", kOther), "SUCCESS");
    EXPECT_EQ(List(), "10.0.0.2|Beta;=10.0.0.1|Alpha;");
}

// One host address holds one game (the game port is fixed): the adder's new game replaces its
// old one at once, without a ping; anyone else's must wait for the old one to fail the checks.
TEST_F(ListServiceTest, AnAddAtAnAddressThatHoldsAGameReplacesItOnlyForItsAdder) {
    Add("One", "10%2E0%2E0%2E1");
    Alive(Ip(10, 0, 0, 1));
    EXPECT_EQ(Add("Two", "10%2E0%2E0%2E1"), "SUCCESS");
    EXPECT_EQ(List(), "10.0.0.1|Two;");
    EXPECT_EQ(Add("Two", "10%2E0%2E0%2E1"), "SUCCESS");  // the same game again: starts afresh
    EXPECT_TRUE(liveness_.asked.empty());

    EXPECT_EQ(Add("Three", "10%2E0%2E0%2E1", kOther), "EXISTS");  // in its grace period
    EXPECT_TRUE(liveness_.asked.empty());
    now_ms_ += kGraceMs;
    EXPECT_EQ(Add("Three", "10%2E0%2E0%2E1", kOther), "EXISTS");  // its host answers
    EXPECT_EQ(liveness_.asked.size(), 1u);
    liveness_.answers.clear();
    EXPECT_EQ(Add("Three", "10%2E0%2E0%2E1", kOther), "SUCCESS");
    EXPECT_EQ(List(), "10.0.0.1|Three;");
    // Replacing one game, the add still meets a name held elsewhere like any other.
    Add("Four", "10%2E0%2E0%2E4", kOther);
    Alive(Ip(10, 0, 0, 4));
    EXPECT_EQ(Add("Four", "10%2E0%2E0%2E1", kOther), "EXISTS");
    EXPECT_EQ(List(), "10.0.0.1|Three;=10.0.0.4|Four;");
}

// What can be answered without a ping is answered at once; what needs one is left, unchanged,
// for a thread that may wait for hosts.
TEST_F(ListServiceTest, OnlyRequestsThatNeedNoPingAreAnsweredWithoutChecks) {
    const auto quick = [&](const std::string& body, const std::string& source) {
        return service_->HandleWithoutChecks(ParseRequest(body), source);
    };
    const auto added = quick("action=addgame&gamename=Alpha&gameip=10%2E0%2E0%2E1", "10.9.9.1");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->reply, "SUCCESS");
    EXPECT_FALSE(quick("action=removegames&gamelist=Alpha", "10.9.9.1"));
    const auto young = quick("action=removegames&gamelist=Alpha", kOther);
    ASSERT_TRUE(young);  // in its grace period: nobody to ping
    now_ms_ += kGraceMs;
    EXPECT_FALSE(quick("action=addgame&gamename=Alpha&gameip=10%2E0%2E0%2E2", kOther));
    EXPECT_FALSE(quick("action=removegames&gamelist=Alpha", kOther));
    EXPECT_TRUE(liveness_.asked.empty());
    EXPECT_EQ(List(), "10.0.0.1|Alpha;");
}

}  // namespace
}  // namespace voidrun::listserver
