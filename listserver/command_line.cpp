// The command line: where to listen, where the games are kept, whom to run as, and the intervals.
#include "command_line.h"

#include <charconv>

#include "client_address.h"

namespace voidrun::listserver {

namespace {

// Ties a flag to the Options member it sets through a member pointer, so one loop in
// ParseCommandLine serves all the numeric flags. Both min and max are themselves allowed.
struct IntFlag {
    const char* name;
    int Options::*field;
    int min;
    int max;
};

// The text counterpart has no range; ParseCommandLine only insists that the value is not empty.
struct TextFlag {
    const char* name;
    std::string Options::*field;
};

// A new numeric flag needs a row here and a field in Options, which also holds its default. The
// range is checked only for values given on the command line, not for defaults.
constexpr IntFlag kIntFlags[] = {
    {"--port", &Options::port, 0, 65535},
    {"--grace", &Options::grace_seconds, 0, 86400},
    {"--sweep-interval", &Options::sweep_seconds, 1, 86400},
    {"--probe-window", &Options::probe_window_ms, 100, 10000},
    {"--probe-tries", &Options::probe_tries, 1, 10},
    {"--threads", &Options::threads, 1, 1024},
    {"--event-threads", &Options::event_threads, 1, 64},
    {"--max-connections", &Options::max_connections, 1, 1000000},
    {"--max-connections-per-address", &Options::max_connections_per_address, 1, 1000000},
    {"--header-memory", &Options::header_memory, 4096, 1048576},
    {"--request-timeout", &Options::request_timeout_seconds, 1, 3600},
    {"--max-games", &Options::max_games, 1, 1000000},
    {"--max-games-per-address", &Options::max_games_per_address, 1, 1000000},
    {"--pings-per-address", &Options::pings_per_address, 0, 1000000},
    {"--ping-period", &Options::ping_period_seconds, 1, 3600},
    {"--confirm-silence", &Options::confirm_silence_seconds, 0, 3600},
};

constexpr TextFlag kTextFlags[] = {
    {"--listen", &Options::listen},
    {"--db", &Options::db},
    {"--user", &Options::user},
};

// from_chars skips no spaces and takes no plus sign. It stops at the first character that is no
// digit, so "80x" leaves ptr short of end and is refused; a number too large for int sets ec. "-1"
// parses, then fails against a min of 0.
std::optional<int> ParseInt(const std::string& text, int min, int max) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < min || value > max) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

// Fields start at their defaults and each flag overwrites its own, so the last of several "--port"
// wins, while "--trusted-proxy" accumulates. The first error ends the parse and returns no options
// at all, only the message.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    Options options;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string flag = args[i];
        std::optional<std::string> value;
        if (const size_t eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = flag.substr(eq + 1);
            flag.resize(eq);
        }
        // Parsing goes on after this flag, so a bad argument further along still turns the result
        // into an error.
        if (flag == "--help" || flag == "-h") {
            options.help = true;
            continue;
        }
        if (flag == "--version") {
            options.version = true;
            continue;
        }
        // Prefers the value after "="; otherwise it consumes the next argument by advancing the
        // outer loop's i. Call it at most once per flag, or a second argument is swallowed. The
        // next argument is taken whatever it looks like, so "--port -1" reaches the range check.
        const auto take_value = [&]() -> std::optional<std::string> {
            if (value) return value;
            if (i + 1 < args.size()) return args[++i];
            return std::nullopt;
        };
        bool known = false;
        if (flag == "--trusted-proxy") {
            const auto text = take_value();
            if (!text || text->empty()) return {std::nullopt, flag + " needs a value"};
            const auto address = LastForwardedFor(*text);
            if (!address || text->find(',') != std::string::npos) {
                return {std::nullopt, flag + " takes a numeric address, not \"" + *text + "\""};
            }
            options.trusted_proxies.push_back(*address);
            continue;
        }
        // No name stands twice in the two tables, so at most one row matches and take_value runs
        // once, although neither loop breaks after a match.
        for (const TextFlag& f : kTextFlags) {
            if (flag != f.name) continue;
            known = true;
            const auto text = take_value();
            if (!text || text->empty()) return {std::nullopt, flag + " needs a value"};
            options.*f.field = *text;
        }
        for (const IntFlag& f : kIntFlags) {
            if (flag != f.name) continue;
            known = true;
            const auto text = take_value();
            // An empty value passes here and is refused by ParseInt, so "--port=" gets the message
            // that names the range.
            if (!text) return {std::nullopt, flag + " needs a value"};
            const auto number = ParseInt(*text, f.min, f.max);
            if (!number) {
                return {std::nullopt, flag + " takes a whole number from " + std::to_string(f.min) +
                                          " to " + std::to_string(f.max) + ", not \"" + *text +
                                          "\""};
            }
            options.*f.field = *number;
        }
        // No value was taken for an unknown flag, so i still points at it and the message quotes
        // the whole argument, including any "=value".
        if (!known) return {std::nullopt, "unknown argument \"" + args[i] + "\""};
    }
    return {options, ""};
}

// The defaults in this text are written by hand; change them together with those in Options, and
// add a line here for each new row in the flag tables.
std::string Usage() {
    return "Usage: voidrun-listserver [OPTION]...\n"
           "Keeps the list of open Voidrun games for the lobbies (HTTP POST /listserver.php).\n"
           "\n"
           "  --listen ADDRESS        address or name to listen on, IPv4 or IPv6 (default\n"
           "                          0.0.0.0; :: takes both)\n"
           "  --port N                TCP port; lobbies always use 80 (default 80; 0 = any free)\n"
           "  --db PATH|URI           SQLite file holding the games (default listserver.db),\n"
           "                          or a postgresql:// URI of a database that several list\n"
           "                          servers share (password from PGPASSFILE or ~/.pgpass)\n"
           "  --user NAME             user to switch to after binding, when started as root\n"
           "                          (default nobody)\n"
           "  --grace SECONDS         a game this new is never replaced or removed (default 30)\n"
           "  --sweep-interval SECONDS  how often every listed host is pinged (default 180)\n"
           "  --probe-window MS       how long a host has to answer a ping (default 1500)\n"
           "  --probe-tries N         pings sent to a host within that time (default 3)\n"
           "  --threads N             adds and removals answered at once (default 32)\n"
           "  --event-threads N       threads reading and writing connections (default 4)\n"
           "  --max-connections N     connections open at once (default 4096)\n"
           "  --max-connections-per-address N\n"
           "                          of those, from one client address (default 32)\n"
           "  --header-memory BYTES   memory per connection; the request line and headers\n"
           "                          must fit (default 16384)\n"
           "  --request-timeout SECONDS  time a client has to send its whole request\n"
           "                          (default 10)\n"
           "  --max-games N           games listed at once (default 10000)\n"
           "  --max-games-per-address N  of those, added from one client address (default 16)\n"
           "  --pings-per-address N   hosts that one client address's requests may have pinged\n"
           "                          per --ping-period (default 64)\n"
           "  --ping-period SECONDS   (default 10)\n"
           "  --confirm-silence SECONDS  a game is dropped or replaced only after its host was\n"
           "                          silent in two checks this far apart (default 10)\n"
           "  --trusted-proxy ADDRESS  a proxy in front, whose last X-Forwarded-For entry is\n"
           "                          the client's address (may be given more than once)\n"
           "  --help, --version\n";
}

}  // namespace voidrun::listserver
