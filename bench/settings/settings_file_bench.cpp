// Times the lobby's settings load (at start) and save (at exit) on an ordinary settings.ini and
// on one just under a megabyte and on one grown to many megabytes, and says what became of each.
// Usage: settings_file_bench [MEGABYTES] [FOLDER] (default 100 MB, in $TMPDIR or /tmp)
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "lobby/lobby_settings.h"

namespace {

using namespace voidrun;
using Clock = std::chrono::steady_clock;

constexpr const char* kKeys =
    "[Windows]\nServerListWidth=8925\nServerListHeight=5055\nServerListLeft=1500\n"
    "ServerListTop=1500\n[List]\nGameNameWidth=1440\nPlayersWidth=1440\nPingWidth=1440\n"
    "HostWidth=1440\n[Graphics]\nUseDirectX=0\nFullScreen=0\n[User]\n"
    "ListServer=localhost/listserver.php\nPlayer=Bench\nGame=Bench Game\nForceIP=0\nIP=\n";

// A settings.ini of about `bytes`: the fifteen keys, then a section of notes that fills it up.
void MakeFile(const std::string& path, std::size_t bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << kKeys << "[Notes]\n";
    const std::string line = "; " + std::string(76, 'n') + "\n";
    std::size_t written = std::char_traits<char>::length(kKeys) + 8;
    for (int i = 0; written < bytes; ++i) {
        const std::string key = "Note" + std::to_string(i) + "=" + line;
        out << key;
        written += key.size();
    }
}

double Milliseconds(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

std::uintmax_t SizeOf(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

void Measure(const std::string& folder, std::size_t bytes, const char* what) {
    INIClass ini;
    ini.FileName = folder + "/settings.ini";
    MakeFile(ini.FileName, bytes);
    const std::uintmax_t before = SizeOf(ini.FileName);

    Clock::time_point start = Clock::now();
    LobbySettings loaded = LoadLobbySettings(ini, LobbySettings{});
    const double loadMs = Milliseconds(start);

    loaded.Player = "Saved";
    start = Clock::now();
    SaveLobbySettings(ini, loaded);
    const double saveMs = Milliseconds(start);

    std::printf(
        "%-8s file (%ju bytes): start (load) %9.2f ms, save %9.2f ms, file after save: %ju bytes\n",
        what, before, loadMs, saveMs, SizeOf(ini.FileName));
    std::filesystem::remove(ini.FileName);
}

}  // namespace

int main(int argc, char** argv) {
    const long megabytes = argc > 1 ? std::atol(argv[1]) : 100;
    const char* tmp = std::getenv("TMPDIR");
    std::string base = argc > 2 ? argv[2] : (tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
    std::string folder = base + "/settings-bench-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
        std::perror("settings_file_bench: mkdtemp");
        return 1;
    }
    Measure(folder, 600, "small");
    Measure(folder, (std::size_t{1} << 20) - 1024, "1 MB");
    const std::string big = std::to_string(megabytes) + " MB";
    Measure(folder, static_cast<std::size_t>(megabytes) << 20, big.c_str());
    std::filesystem::remove_all(folder);
    return 0;
}
