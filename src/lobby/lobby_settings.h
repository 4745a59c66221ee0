// The lobby's fifteen stored choices: their table of keys, and their loading and saving.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "lobby/ini_file.h"
#include "lobby/list_server_protocol.h"

namespace voidrun {

struct LobbyControls;

// The stored choices, under the names of their keys; the initial values are the window's design.
// Lengths and positions are in twips (15 to a pixel).
struct LobbySettings {
    // Section "Windows": the lobby window's size and place on the screen.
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

// How a key's text is read and what is written for it.
enum class SettingForm {
    Number,       // a 16-bit number (ProfileNumber); written as its decimal text
    LongNumber,   // a 32-bit number (ProfileLongNumber), for a place on a second screen
    Flag,         // any number but 0 chooses it; written as -1 or 0
    Tick,         // any number but 0 ticks it; written as 1 or 0
    Text,         // at most kMaxProfileText characters; written exactly as held
    TrimmedText,  // read as Text; written without its leading and trailing blanks
    GameName,     // read as Text; written through FilterGameName
};

// One stored choice: where it lives in the file, what it sets in the lobby window, and its
// field in LobbySettings.
struct LobbySettingKey {
    std::string_view section;
    std::string_view key;
    std::string_view control;  // what it sets on load, as the window names it
    SettingForm form;
    std::variant<int32_t LobbySettings::*, bool LobbySettings::*, std::string LobbySettings::*>
        field;
    // The value's text when the key is missing; without one the field keeps its current value.
    std::optional<std::string_view> fixedDefault;
};

// Every key, in the order the lobby writes them.
inline constexpr std::array<LobbySettingKey, 15> kLobbySettingKeys{{
    {"Windows", "ServerListWidth", "window width", SettingForm::Number,
     &LobbySettings::ServerListWidth, std::nullopt},
    {"Windows", "ServerListHeight", "window height", SettingForm::Number,
     &LobbySettings::ServerListHeight, std::nullopt},
    {"Windows", "ServerListLeft", "window left", SettingForm::LongNumber,
     &LobbySettings::ServerListLeft, std::nullopt},
    {"Windows", "ServerListTop", "window top", SettingForm::LongNumber,
     &LobbySettings::ServerListTop, std::nullopt},
    {"List", "GameNameWidth", "listServers column 1", SettingForm::Number,
     &LobbySettings::GameNameWidth, std::nullopt},
    {"List", "PlayersWidth", "listServers column 2", SettingForm::Number,
     &LobbySettings::PlayersWidth, std::nullopt},
    {"List", "PingWidth", "listServers column 3", SettingForm::Number, &LobbySettings::PingWidth,
     std::nullopt},
    {"List", "HostWidth", "listServers column 4", SettingForm::Number, &LobbySettings::HostWidth,
     std::nullopt},
    {"Graphics", "UseDirectX", "optDX8", SettingForm::Flag, &LobbySettings::UseDirectX, "-1"},
    {"Graphics", "FullScreen", "optFullScreen", SettingForm::Flag, &LobbySettings::FullScreen, "0"},
    {"User", "ListServer", "txtListServerAddr", SettingForm::Text, &LobbySettings::ListServer,
     std::nullopt},
    {"User", "Player", "txtPlayer", SettingForm::TrimmedText, &LobbySettings::Player, ""},
    {"User", "Game", "txtGame", SettingForm::GameName, &LobbySettings::Game, ""},
    {"User", "ForceIP", "chkForceIP", SettingForm::Tick, &LobbySettings::ForceIP, std::nullopt},
    {"User", "IP", "txtIP", SettingForm::TrimmedText, &LobbySettings::IP, std::nullopt},
}};

// The choices as the window's controls hold them now: what a save writes, and the current values
// that missing keys keep on load.
LobbySettings LobbySettingsOf(const LobbyControls& controls);

// Reads the keys of kLobbySettingKeys from the file ini.FileName, read once: a missing key keeps
// the value in `current` unless it has a default of its own. A file over the size limit, or one
// that cannot be read, is left alone and reads as missing, with a line on stderr. Also clears
// away the temporary files of saves that died before they were done.
LobbySettings LoadLobbySettings(INIClass& ini, const LobbySettings& current);

// What became of a save.
struct LobbySettingsSave {
    bool saved = false;
    std::string problem;  // when not saved: why, for the status line
    explicit operator bool() const { return saved; }
};
// Writes every key of kLobbySettingKeys into the file ini.FileName in one replacement, keeping
// every other line of the file. A file over the size limit, or one that cannot be read, is not
// replaced; that, and a write that fails, is said on stderr and in the result.
LobbySettingsSave SaveLobbySettings(INIClass& ini, const LobbySettings& settings);

}  // namespace voidrun
