// The command line: where to listen, where the games are kept, whom to run as, and the intervals.
#include "command_line.h"

#include <charconv>

namespace voidrun::listserver {

namespace {

struct IntFlag {
    const char* name;
    int Options::*field;
    int min;
    int max;
};

struct TextFlag {
    const char* name;
    std::string Options::*field;
};

constexpr IntFlag kIntFlags[] = {
    {"--port", &Options::port, 0, 65535},
    {"--grace", &Options::grace_seconds, 0, 86400},
    {"--sweep-interval", &Options::sweep_seconds, 1, 86400},
    {"--probe-window", &Options::probe_window_ms, 100, 10000},
    {"--probe-tries", &Options::probe_tries, 1, 10},
    {"--threads", &Options::threads, 1, 1024},
};

constexpr TextFlag kTextFlags[] = {
    {"--listen", &Options::listen},
    {"--db", &Options::db},
    {"--user", &Options::user},
};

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

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    Options options;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string flag = args[i];
        std::optional<std::string> value;
        if (const size_t eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = flag.substr(eq + 1);
            flag.resize(eq);
        }
        if (flag == "--help" || flag == "-h") {
            options.help = true;
            continue;
        }
        if (flag == "--version") {
            options.version = true;
            continue;
        }
        const auto take_value = [&]() -> std::optional<std::string> {
            if (value) return value;
            if (i + 1 < args.size()) return args[++i];
            return std::nullopt;
        };
        bool known = false;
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
            if (!text) return {std::nullopt, flag + " needs a value"};
            const auto number = ParseInt(*text, f.min, f.max);
            if (!number) {
                return {std::nullopt, flag + " takes a whole number from " + std::to_string(f.min) +
                                          " to " + std::to_string(f.max) + ", not \"" + *text +
                                          "\""};
            }
            options.*f.field = *number;
        }
        if (!known) return {std::nullopt, "unknown argument \"" + args[i] + "\""};
    }
    return {options, ""};
}

std::string Usage() {
    return "Usage: voidrun-listserver [OPTION]...\n"
           "Keeps the list of open Voidrun games for the lobbies (HTTP POST /listserver.php).\n"
           "\n"
           "  --listen ADDRESS        address to listen on (default 0.0.0.0)\n"
           "  --port N                TCP port; lobbies always use 80 (default 80; 0 = any free)\n"
           "  --db PATH               SQLite file holding the games (default listserver.db)\n"
           "  --user NAME             user to switch to after binding, when started as root\n"
           "                          (default nobody)\n"
           "  --grace SECONDS         a game this new is never replaced or removed (default 30)\n"
           "  --sweep-interval SECONDS  how often every listed host is pinged (default 180)\n"
           "  --probe-window MS       how long a host has to answer a ping (default 1500)\n"
           "  --probe-tries N         pings sent to a host within that time (default 3)\n"
           "  --threads N             requests served at once (default 32)\n"
           "  --help, --version\n";
}

}  // namespace voidrun::listserver
