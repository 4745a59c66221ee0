// voidrun: parses the command line and picks the top that runs: the lobby or the game window.
#include <arpa/inet.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "app/run_game.h"
#include "app/run_lobby.h"
#include "base/tick.h"
#include "base/version.h"
#include "game/bot_pilot.h"
#include "game/tables.h"
#include "lobby/ini_file.h"
#include "lobby/list_server_protocol.h"
#include "lobby/local_address.h"
#include "lobby/server_list_window.h"
#include "lobby/settings_location.h"
#include "net/address_lookup.h"
#include "net/socket_layer.h"
#include "platform/codepage_1252.h"

namespace {

constexpr const char* kUsage =
    "Usage:\n"
    "  voidrun                                   open the lobby: list, host and join games\n"
    "  voidrun --host --player NAME [options]    host a game\n"
    "  voidrun --join ADDRESS --player NAME [options]\n"
    "                                            join the game hosted at ADDRESS (dotted IPv4\n"
    "                                            or a host name)\n"
    "Options:\n"
    "  --classic      draw with the Classic engine instead of the accelerated one\n"
    "  --fullscreen   fill the screen instead of a window (accelerated engine only)\n"
    "  --autopilot    start with the demonstration pilot on (F5 toggles it)\n"
    "  --bots N       a host adds N computer players (0 to 8)\n"
    "  --help         show this help\n"
    "  --version      show the version\n";

struct CommandLine {
    bool host = false;
    std::optional<std::string> join;
    std::optional<std::string> player;
    bool classic = false;
    bool fullscreen = false;
    bool autopilot = false;
    std::optional<int> bots;
};

// The login name, the default player name when none is given.
std::string LoginName() {
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_name != nullptr) {
        return pw->pw_name;
    }
    if (const char* user = std::getenv("USER")) return user;
    return "Player";
}

// Parses argv; prints and returns an exit code when the program should stop here.
std::optional<int> Parse(int argc, char** argv, CommandLine& line) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* what) -> std::optional<std::string> {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "voidrun: %s needs %s\n%s", arg.c_str(), what, kUsage);
                return std::nullopt;
            }
            return std::string(argv[++i]);
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("voidrun %s\n", voidrun::kShortVersion);
            return 0;
        } else if (arg == "--host") {
            line.host = true;
        } else if (arg == "--join") {
            line.join = value("an address");
            if (!line.join) return 2;
        } else if (arg == "--player") {
            line.player = value("a name");
            if (!line.player) return 2;
        } else if (arg == "--classic") {
            line.classic = true;
        } else if (arg == "--fullscreen") {
            line.fullscreen = true;
        } else if (arg == "--autopilot") {
            line.autopilot = true;
        } else if (arg == "--bots") {
            const auto count = value("a number of computer players");
            if (!count) return 2;
            char* end = nullptr;
            const long n = std::strtol(count->c_str(), &end, 10);
            if (count->empty() || *end != '\0' || n < 0 || n > voidrun::kMaxBots) {
                std::fprintf(stderr, "voidrun: --bots takes a number from 0 to %d\n%s",
                             voidrun::kMaxBots, kUsage);
                return 2;
            }
            line.bots = static_cast<int>(n);
        } else {
            std::fprintf(stderr, "voidrun: unknown argument %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    if (line.host && line.join) {
        std::fprintf(stderr, "voidrun: --host and --join exclude each other\n%s", kUsage);
        return 2;
    }
    if (line.bots && !line.host) {
        std::fprintf(stderr, "voidrun: --bots is for a game this program hosts\n%s", kUsage);
        return 2;
    }
    if ((line.host || line.join) && !line.player) {
        std::fprintf(stderr, "voidrun: --player NAME is needed\n%s", kUsage);
        return 2;
    }
    return std::nullopt;
}

// How often the wait for a host name's lookup looks at the answer and at a request to end.
constexpr int32_t kLookupTurnMs = 10;

// The dotted address of a host name given to --join, looked up on a helper thread while this one
// waits, so that a signal still ends the program at once. An address, or a name that does not
// resolve, comes back as it is: the join then takes it, or refuses it as it refuses any address
// it cannot use. nullopt when the program was asked to end meanwhile.
std::optional<std::string> JoinAddress(const std::string& host, voidrun::Platform& platform) {
    using namespace voidrun;
    // Numbers in any other form than four dotted decimals ("1.2.3", "0x7f.1") are no host name,
    // although the system's lookup would take them as addresses: the join refuses them.
    in_addr numeric{};
    if (ParseDottedIPv4(host) || inet_aton(host.c_str(), &numeric) != 0) return host;
    const std::shared_ptr<AddressLookup> lookup = StartAddressLookup(host);
    while (!lookup->done) {
        platform.events.DoEvents();
        if (platform.events.QuitRequested()) return std::nullopt;
        platform.events.WaitUntilTick(TickAfter(platform.clock.GetTickCount(), kLookupTurnMs));
    }
    const uint32_t ip = lookup->ip;
    return ip != 0 ? DottedIPv4(ip) : host;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace voidrun;
    CommandLine line;
    if (const auto code = Parse(argc, argv, line)) return *code;

    GameOptions options;
    options.autopilot = line.autopilot;
    // With VOIDRUN_STATUS set, a status line goes to stderr once a second and after every pass
    // that changed the scoreboard.
    options.statusLine = std::getenv("VOIDRUN_STATUS") != nullptr;
    Platform platform;
    if (!line.host && !line.join) {
        return RunLobby(options, platform);
    }

    SessionSettings session;
    if (line.join) {
        const std::optional<std::string> address = JoinAddress(*line.join, platform);
        if (!address) return 0;
        session.HostAddress = *address;
    }
    session.PlayerName = TrimSpaces(Utf8ToCp1252(line.player.value_or(LoginName())));
    session.UseDirectX = line.classic ? kFalse : kTrue;
    session.Windowed = line.fullscreen ? kFalse : kTrue;
    session.Bots = static_cast<int16_t>(line.bots.value_or(0));
    if (line.host) {
        // A game hosted from the command line answers the checks of the list server that the
        // lobby is set to in full, as a game hosted from the lobby does.
        INIClass ini{SettingsFilePath(CurrentSettingsPlace()), "User"};
        session.ListServer = ini.ReadString("ListServer", kDefaultListServer);
    }
    if (session.PlayerName.empty()) {
        platform.boxes.ShowMessage(voidrun::kProgramTitle, kEnterPlayerNameText, MessageIcon::None);
        return 2;
    }
    return RunGame(session, options, platform);
}
