// Reading and writing the game window's kept size: three lines of key=value, replaced whole.
#include "lobby/game_window_size_file.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace voidrun {

namespace {

constexpr const char* kFileName = "game_window.ini";
constexpr const char* kSection = "[GameWindow]";

// The number after "key=" on a line that starts with it.
std::optional<int> ValueOf(const std::string& line, const std::string& key) {
    if (line.compare(0, key.size() + 1, key + "=") != 0) return std::nullopt;
    int value = 0;
    const char* first = line.data() + key.size() + 1;
    const char* last = line.data() + line.size();
    while (last > first && (last[-1] == '\r' || last[-1] == ' ')) --last;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last) return std::nullopt;
    return value;
}

bool Usable(int length) {
    return length >= kKeptWindowMinimum && length <= kKeptWindowMaximum;
}

}  // namespace

std::string GameWindowSizePath(const std::string& settingsPath) {
    const std::size_t slash = settingsPath.rfind('/');
    if (slash == std::string::npos) return kFileName;
    return settingsPath.substr(0, slash + 1) + kFileName;
}

std::optional<GameWindowSize> ReadGameWindowSize(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::optional<int> width, height, maximised;
    std::string line;
    // A file of a few lines: anything longer is not ours.
    for (int lines = 0; lines < 64 && std::getline(in, line); ++lines) {
        if (auto v = ValueOf(line, "Width")) width = v;
        if (auto v = ValueOf(line, "Height")) height = v;
        if (auto v = ValueOf(line, "Maximised")) maximised = v;
    }
    if (!width || !height || !Usable(*width) || !Usable(*height)) return std::nullopt;
    return GameWindowSize{*width, *height, maximised.value_or(0) != 0};
}

bool WriteGameWindowSize(const std::string& path, const GameWindowSize& size) {
    std::ostringstream text;
    text << kSection << "\nWidth=" << size.width << "\nHeight=" << size.height
         << "\nMaximised=" << (size.maximised ? -1 : 0) << "\n";
    const std::string temporary = path + ".tmp-" + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::trunc);
        if (!out || !(out << text.str()) || !(out.flush())) {
            const int error = errno;
            std::remove(temporary.c_str());
            errno = error;
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        std::remove(temporary.c_str());
        errno = error;
        return false;
    }
    return true;
}

}  // namespace voidrun
