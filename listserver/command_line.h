// The command line: where to listen, where the games are kept, whom to run as, and the intervals.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace voidrun::listserver {

struct Options {
    std::string listen = "0.0.0.0";
    int port = 80;  // lobbies always connect to port 80; 0 picks a free port
    std::string db = "listserver.db";
    std::string user = "nobody";               // taken on after binding, when started as root
    std::vector<std::string> trusted_proxies;  // --trusted-proxy, as often as given
    int grace_seconds = 30;
    int sweep_seconds = 180;
    int probe_window_ms = 1500;
    int probe_tries = 3;
    int threads = 32;
    int event_threads = 4;
    int max_connections = 4096;
    int max_connections_per_address = 32;
    int header_memory = 16384;
    int request_timeout_seconds = 10;
    int max_games = 10000;
    int max_games_per_address = 16;
    int pings_per_address = 64;
    int ping_period_seconds = 10;
    int confirm_silence_seconds = 10;
    bool help = false;
    bool version = false;
};

struct CommandLine {
    std::optional<Options> options;  // empty on an error
    std::string error;
};

// Reads the arguments after the program name; "--flag VALUE" and "--flag=VALUE" both work.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

std::string Usage();

}  // namespace voidrun::listserver
