// The command line: defaults, every flag in both spellings, and the errors that stop start-up.
#include "command_line.h"

#include <gtest/gtest.h>

namespace voidrun::listserver {
namespace {

TEST(ParseCommandLine, DefaultsListenOnEveryAddressAtPortEightyAsNobody) {
    const CommandLine parsed = ParseCommandLine({});
    ASSERT_TRUE(parsed.options) << parsed.error;
    const Options& o = *parsed.options;
    EXPECT_EQ(o.listen, "0.0.0.0");
    EXPECT_EQ(o.port, 80);
    EXPECT_EQ(o.db, "listserver.db");
    EXPECT_EQ(o.user, "nobody");
    EXPECT_EQ(o.grace_seconds, 30);
    EXPECT_GE(o.sweep_seconds, 60);
    EXPECT_LE(o.sweep_seconds, 600);
    EXPECT_EQ(o.probe_window_ms, 1500);
    EXPECT_GE(o.probe_tries, 2);
    EXPECT_FALSE(o.help);
}

TEST(ParseCommandLine, ReadsEveryFlagAsSeparateOrJoinedValue) {
    const CommandLine parsed = ParseCommandLine(
        {"--listen", "127.0.0.5", "--port=8080", "--db", "/var/lib/voidrun/games.db",
         "--user=voidrun", "--grace", "5", "--sweep-interval=60", "--probe-window", "900",
         "--probe-tries=2", "--threads", "4"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    const Options& o = *parsed.options;
    EXPECT_EQ(o.listen, "127.0.0.5");
    EXPECT_EQ(o.port, 8080);
    EXPECT_EQ(o.db, "/var/lib/voidrun/games.db");
    EXPECT_EQ(o.user, "voidrun");
    EXPECT_EQ(o.grace_seconds, 5);
    EXPECT_EQ(o.sweep_seconds, 60);
    EXPECT_EQ(o.probe_window_ms, 900);
    EXPECT_EQ(o.probe_tries, 2);
    EXPECT_EQ(o.threads, 4);
}

TEST(ParseCommandLine, PortZeroMeansAnyFreePortAndHelpAndVersionAreFlags) {
    const CommandLine parsed = ParseCommandLine({"--port", "0", "--help", "--version"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->port, 0);
    EXPECT_TRUE(parsed.options->help);
    EXPECT_TRUE(parsed.options->version);
}

TEST(ParseCommandLine, RefusesUnknownFlagsMissingValuesAndNumbersOutOfRange) {
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},
        {"listserver.db"},
        {"--port"},
        {"--port", "65536"},
        {"--port", "-1"},
        {"--port", "80x"},
        {"--port="},
        {"--db"},
        {"--db="},
        {"--grace", "-5"},
        {"--sweep-interval", "0"},
        {"--probe-tries", "0"},
        {"--probe-window", "50"},
        {"--threads", "0"},
    };
    for (const auto& args : bad) {
        const CommandLine parsed = ParseCommandLine(args);
        EXPECT_FALSE(parsed.options) << args[0];
        EXPECT_FALSE(parsed.error.empty()) << args[0];
    }
}

TEST(Usage, MentionsEveryFlag) {
    const std::string usage = Usage();
    for (const char* flag : {"--listen", "--port", "--db", "--user", "--grace", "--sweep-interval",
                             "--probe-window", "--probe-tries", "--threads", "--help"}) {
        EXPECT_NE(usage.find(flag), std::string::npos) << flag;
    }
}

}  // namespace
}  // namespace voidrun::listserver
