// The lobby's fifteen stored choices, and their reading and writing through INIClass.
#pragma once

#include <cstdint>
#include <string>

#include "lobby/ini_file.h"
#include "lobby/list_server_protocol.h"

namespace voidrun {

// The stored choices, under the names of their keys; the initial values are the window's design.
// Lengths and positions are in twips (15 to a pixel).
struct LobbySettings {
    // Section "Windows": the lobby window's outer size and place on the screen.
    int32_t ServerListWidth = 8925;
    int32_t ServerListHeight = 5055;
    int32_t ServerListLeft = 0;
    int32_t ServerListTop = 0;
    // Section "List": the widths of the four list columns.
    int32_t GameNameWidth = 1440;
    int32_t PlayersWidth = 1440;
    int32_t PingWidth = 1440;
    int32_t HostWidth = 1440;
    // Section "Graphics": the engine and view options as read, before the window's option rules
    // (Classic forces Windowed) are applied.
    bool UseDirectX = true;
    bool FullScreen = false;
    // Section "User".
    std::string ListServer = kDefaultListServer;
    std::string Player;
    std::string Game;
    bool ForceIP = false;
    std::string IP;
};

// Reads all fifteen keys of ini.FileName in the order the lobby stores them. A missing key keeps
// the value in `current`, except UseDirectX (then true), FullScreen (then false), Player and Game
// (then empty). A number other than 0 chooses UseDirectX, FullScreen and ForceIP alike.
LobbySettings LoadLobbySettings(INIClass& ini, const LobbySettings& current);
// Writes all fifteen keys, in order: the numbers as they are, UseDirectX and FullScreen as -1 or
// 0, ListServer unchanged, Player and IP without their leading and trailing blanks, Game through
// FilterGameName, ForceIP as 1 or 0.
void SaveLobbySettings(INIClass& ini, const LobbySettings& settings);

}  // namespace voidrun
