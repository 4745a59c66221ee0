// The game window's size as the player left it, kept in a small file of its own beside
// settings.ini.
#pragma once

#include <optional>
#include <string>

namespace voidrun {

// The window's size outside full screen, pixels of its client area, and whether it was
// maximised.
struct GameWindowSize {
    int width = 0;
    int height = 0;
    bool maximised = false;
    bool operator==(const GameWindowSize&) const = default;
};

// Sizes outside these bounds are not kept.
constexpr int kKeptWindowMinimum = 100;
constexpr int kKeptWindowMaximum = 16384;

// The file's name, in the folder of `settingsPath` (the path of settings.ini).
std::string GameWindowSizePath(const std::string& settingsPath);
// The size kept in the file at `path`; nullopt when there is none, or the file holds no usable
// size.
std::optional<GameWindowSize> ReadGameWindowSize(const std::string& path);
// Keeps `size` in the file at `path`, replacing it whole; false (errno set) when it cannot be
// written.
bool WriteGameWindowSize(const std::string& path, const GameWindowSize& size);

}  // namespace voidrun
