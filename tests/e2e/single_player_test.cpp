// The real program, headless: command line, a hosted game on the pilot, SIGTERM and SIGINT.
#include <gtest/gtest.h>

#include <regex>

#include "child_process.h"

namespace voidrun {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;

const std::vector<std::string> kHeadless = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                            "VOIDRUN_STATUS=1"};

TEST(CommandLine, HelpVersionAndBadArguments) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string output;
    };
    const Case cases[] = {
        {{"--help"}, 0, "--join ADDRESS --player NAME"},
        {{"--version"}, 0, "voidrun 1.2"},
        {{"--bogus"}, 2, "unknown argument --bogus"},
        {{"--host"}, 2, "--player NAME is needed"},
        {{"--host", "--join", "127.0.0.1", "--player", "A"}, 2, "exclude each other"},
        {{"--host", "--player"}, 2, "--player needs a name"},
        {{"--host", "--player", "   "}, 2, "Voidrun: Enter a player name."},
    };
    for (const Case& c : cases) {
        ChildProcess child(VOIDRUN_BINARY, c.args, kHeadless);
        ASSERT_TRUE(child.Started());
        EXPECT_EQ(child.Wait(10s), c.code) << c.args[0];
        EXPECT_NE(child.Output().find(c.output), std::string::npos) << child.Output();
    }
}

// The status lines printed so far, newest last.
std::vector<std::smatch> StatusLines(const std::string& output, std::vector<std::string>& keep) {
    static const std::regex line(
        R"(status fps=(\d+) players=(\d+) bullets=(\d+) messages=(\d+) board=(\S+))");
    keep.assign(std::sregex_token_iterator(output.begin(), output.end(), line), {});
    std::vector<std::smatch> matches;
    for (const std::string& text : keep) {
        std::smatch m;
        std::regex_match(text, m, line);
        matches.push_back(m);
    }
    return matches;
}

TEST(HostedGame, FliesOnThePilotAndEndsCleanlyOnSignals) {
    for (const int signal : {SIGTERM, SIGINT}) {
        ChildProcess child(VOIDRUN_BINARY,
                           {"--host", "--player", "Ace", "--autopilot", "--classic"}, kHeadless);
        ASSERT_TRUE(child.Started());
        // Four status lines (the first comes with the first pass, then one a second): the pilot
        // has been flying and firing for three seconds.
        std::vector<std::string> texts;
        ASSERT_TRUE(child.WaitForOutput(
            [&](const std::string& out) { return StatusLines(out, texts).size() >= 4; }, 15s))
            << child.Output();
        const auto lines = StatusLines(child.Output(), texts);
        const std::smatch& last = lines.back();
        EXPECT_GT(std::stoi(last[1]), 0) << "passes are counted: " << texts.back();
        EXPECT_EQ(last[2], "1");
        EXPECT_GT(std::stoi(last[3]), 100) << "the pilot fires a volley every 50 ms";
        EXPECT_EQ(last[5], "0:0:0");
        child.Signal(signal);
        EXPECT_EQ(child.Wait(10s), 0) << child.Output();
    }
}

// Without a display no accelerated renderer exists: the game says so and draws with Classic;
// --classic chooses Classic without a word about the other engine.
TEST(EngineChoice, HeadlessFallsBackToClassicAndClassicIsChosenOnRequest) {
    const std::string fallback = "voidrun: no accelerated renderer on this display";
    const std::string classic = "voidrun: drawing with the Classic engine\n";
    for (const bool askClassic : {false, true}) {
        std::vector<std::string> args{"--host", "--player", "Ace"};
        if (askClassic) args.push_back("--classic");
        ChildProcess child(VOIDRUN_BINARY, args, kHeadless);
        ASSERT_TRUE(child.Started());
        ASSERT_TRUE(child.WaitForOutput(
            [&](const std::string& out) { return out.find("status fps=") != std::string::npos; },
            15s))
            << child.Output();
        const std::string& out = child.Output();
        EXPECT_NE(out.find(classic), std::string::npos) << out;
        EXPECT_EQ(out.find(fallback) != std::string::npos, !askClassic) << out;
        EXPECT_EQ(out.find("accelerated engine ("), std::string::npos) << out;
        child.Signal(SIGTERM);
        EXPECT_EQ(child.Wait(10s), 0) << out;
    }
}

// --join takes a host name as well as a dotted address: the name is looked up first, and the
// join goes to its address.
TEST(JoinByName, AHostNameJoinsTheHostItNames) {
    ChildProcess host(VOIDRUN_BINARY, {"--host", "--player", "Hal", "--autopilot", "--classic"},
                      kHeadless);
    ASSERT_TRUE(host.Started());
    ASSERT_TRUE(host.WaitForOutput(
        [](const std::string& out) { return out.find("status fps=") != std::string::npos; }, 15s))
        << host.Output();
    ChildProcess client(VOIDRUN_BINARY, {"--join", "localhost", "--player", "Cid", "--classic"},
                        kHeadless);
    ASSERT_TRUE(client.Started());
    // The client counts two players once the host's state has come: it joined.
    ASSERT_TRUE(client.WaitForOutput(
        [](const std::string& out) { return out.find("players=2") != std::string::npos; }, 30s))
        << client.Output();
    EXPECT_EQ(client.Output().find("Unable to resolve"), std::string::npos) << client.Output();
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(10s), 0) << client.Output();
    host.Signal(SIGTERM);
    EXPECT_EQ(host.Wait(10s), 0) << host.Output();
}

}  // namespace
}  // namespace voidrun
