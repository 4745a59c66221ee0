// The command line: defaults, every flag in both spellings, and the errors that stop start-up.
#include "command_line.h"

#include <gtest/gtest.h>

namespace voidrun::listserver {
namespace {

// Each test hands ParseCommandLine a plain list of strings, with no program name in front, and
// reads the CommandLine it returns. That result carries either options or an error text, so tests
// of good input assert the options first and print the error if there are none. Tests of bad input
// demand the reverse: no options and a text to show. Nothing is listened on or opened here, and
// the tests share no state, so they can run in any order. The last test looks only at the help
// text.
TEST(ParseCommandLine, DefaultsListenOnEveryAddressAtPortEightyAsNobody) {
    const CommandLine parsed = ParseCommandLine({});
    // Must be an ASSERT: it ends the test before the next line dereferences options that are not
    // there.
    ASSERT_TRUE(parsed.options) << parsed.error;
    const Options& o = *parsed.options;
    EXPECT_EQ(o.listen, "0.0.0.0");
    EXPECT_EQ(o.port, 80);
    EXPECT_EQ(o.db, "listserver.db");
    EXPECT_EQ(o.user, "nobody");
    EXPECT_EQ(o.grace_seconds, 30);
    // The sweep interval is held to a range, not a number, so its default can be tuned from 60 to
    // 600 seconds without touching this test.
    EXPECT_GE(o.sweep_seconds, 60);
    EXPECT_LE(o.sweep_seconds, 600);
    EXPECT_EQ(o.probe_window_ms, 1500);
    EXPECT_GE(o.probe_tries, 2);
    // The limits a server facing the internet starts with.
    EXPECT_EQ(o.max_games, 10000);
    EXPECT_EQ(o.max_games_per_address, 16);
    EXPECT_EQ(o.pings_per_address, 64);
    EXPECT_EQ(o.ping_period_seconds, 10);
    EXPECT_EQ(o.confirm_silence_seconds, 10);
    EXPECT_EQ(o.request_timeout_seconds, 10);
    EXPECT_LE(o.header_memory, 65536);
    EXPECT_FALSE(o.help);
}

TEST(ParseCommandLine, ReadsEveryFlagAsSeparateOrJoinedValue) {
    // The two spellings alternate, which also checks how many arguments each flag takes:
    // "--port=8080" must leave "--db" to be read as the next flag, while "--db" must take the path
    // after it.
    const CommandLine parsed = ParseCommandLine({"--listen",
                                                 "127.0.0.5",
                                                 "--port=8080",
                                                 "--db",
                                                 "/var/lib/voidrun/games.db",
                                                 "--user=voidrun",
                                                 "--grace",
                                                 "5",
                                                 "--sweep-interval=60",
                                                 "--probe-window",
                                                 "900",
                                                 "--probe-tries=2",
                                                 "--threads",
                                                 "4",
                                                 "--event-threads=2",
                                                 "--max-connections",
                                                 "100",
                                                 "--max-connections-per-address=3",
                                                 "--header-memory",
                                                 "8192",
                                                 "--request-timeout=2",
                                                 "--max-games",
                                                 "50",
                                                 "--max-games-per-address=5",
                                                 "--pings-per-address",
                                                 "7",
                                                 "--ping-period=20",
                                                 "--confirm-silence",
                                                 "0"});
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
    EXPECT_EQ(o.event_threads, 2);
    EXPECT_EQ(o.max_connections, 100);
    // "--max-connections" is the start of this flag's name, so 100 and 3 landing in separate
    // fields shows that names are matched whole. The same goes for 50 and 5 games below.
    EXPECT_EQ(o.max_connections_per_address, 3);
    EXPECT_EQ(o.header_memory, 8192);
    EXPECT_EQ(o.request_timeout_seconds, 2);
    EXPECT_EQ(o.max_games, 50);
    EXPECT_EQ(o.max_games_per_address, 5);
    EXPECT_EQ(o.pings_per_address, 7);
    EXPECT_EQ(o.ping_period_seconds, 20);
    // Zero is a valid value here, while -1 is refused further down.
    EXPECT_EQ(o.confirm_silence_seconds, 0);
}

TEST(ParseCommandLine, PortZeroMeansAnyFreePortAndHelpAndVersionAreFlags) {
    // "--help" takes no value: it must leave "--version" to be read as a flag of its own.
    const CommandLine parsed = ParseCommandLine({"--port", "0", "--help", "--version"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->port, 0);
    EXPECT_TRUE(parsed.options->help);
    EXPECT_TRUE(parsed.options->version);
}

TEST(ParseCommandLine, TrustedProxiesMayBeGivenAgainAndADatabaseByItsUri) {
    const CommandLine parsed =
        ParseCommandLine({"--trusted-proxy", "127.0.0.1", "--trusted-proxy=::1", "--db",
                          "postgresql://games@db.example/voidrun"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    // Repeating the flag appends, in the order given, where a single-value option holds one
    // string.
    EXPECT_EQ(parsed.options->trusted_proxies, (std::vector<std::string>{"127.0.0.1", "::1"}));
    EXPECT_EQ(parsed.options->db, "postgresql://games@db.example/voidrun");
}

TEST(ParseCommandLine, RefusesUnknownFlagsMissingValuesAndNumbersOutOfRange) {
    // Each row has one fault. The numbers probe both ends of a range, such as 65536 and -1 for a
    // port, and "80x" shows that the whole value must be a number. A missing value and an empty
    // one ("--port", "--port=") are separate rows. A trusted proxy must be one literal address,
    // neither a host name nor a comma-separated list.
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
        {"--header-memory", "100"},
        {"--request-timeout", "0"},
        {"--max-games-per-address", "0"},
        {"--confirm-silence", "-1"},
        {"--trusted-proxy"},
        {"--trusted-proxy", "proxy.example"},
        {"--trusted-proxy", "10.0.0.1,10.0.0.2"},
    };
    // A new row needs at least one string, because args[0] labels a failure; an empty list is
    // valid input anyway and gives the defaults.
    for (const auto& args : bad) {
        const CommandLine parsed = ParseCommandLine(args);
        EXPECT_FALSE(parsed.options) << args[0];
        EXPECT_FALSE(parsed.error.empty()) << args[0];
    }
}

TEST(Usage, MentionsEveryFlag) {
    const std::string usage = Usage();
    // This list is kept by hand, so a new flag is checked against the help text only once it is
    // added here.
    for (const char* flag : {"--listen",
                             "--port",
                             "--db",
                             "--user",
                             "--grace",
                             "--sweep-interval",
                             "--probe-window",
                             "--probe-tries",
                             "--threads",
                             "--event-threads",
                             "--max-connections",
                             "--max-connections-per-address",
                             "--header-memory",
                             "--request-timeout",
                             "--max-games",
                             "--max-games-per-address",
                             "--pings-per-address",
                             "--ping-period",
                             "--confirm-silence",
                             "--trusted-proxy",
                             "--help"}) {
        EXPECT_NE(usage.find(flag), std::string::npos) << flag;
    }
}

}  // namespace
}  // namespace voidrun::listserver
