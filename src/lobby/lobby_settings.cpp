// Loading and saving the lobby's choices, section by section in the file's order.
#include "lobby/lobby_settings.h"

#include "game/game_state.h"
#include "net/http_client.h"

namespace voidrun {

// Moves the lobby's choices between a LobbySettings value and the INI sections. VarGroup selects
// the section for the calls that follow it, so each assignment has to stay ahead of its keys.
// Loading and saving use the same sections and key names, and a key renamed in one has to be
// renamed in the other.
LobbySettings LoadLobbySettings(INIClass& ini, const LobbySettings& current) {
    LobbySettings s = current;
    ini.VarGroup = "Windows";
    s.ServerListWidth = ini.ReadVar("ServerListWidth", current.ServerListWidth);
    s.ServerListHeight = ini.ReadVar("ServerListHeight", current.ServerListHeight);
    // A place on a second screen lies beyond the 32767 twips of a 16-bit number.
    s.ServerListLeft = ini.ReadLong("ServerListLeft", current.ServerListLeft);
    s.ServerListTop = ini.ReadLong("ServerListTop", current.ServerListTop);

    ini.VarGroup = "List";
    s.GameNameWidth = ini.ReadVar("GameNameWidth", current.GameNameWidth);
    s.PlayersWidth = ini.ReadVar("PlayersWidth", current.PlayersWidth);
    s.PingWidth = ini.ReadVar("PingWidth", current.PingWidth);
    s.HostWidth = ini.ReadVar("HostWidth", current.HostWidth);

    ini.VarGroup = "Graphics";
    // The fallback is a literal -1, so `current.UseDirectX` has no influence on the result.
    s.UseDirectX = ini.ReadVar("UseDirectX", -1) != 0;
    s.FullScreen = ini.ReadVar("FullScreen", 0) != 0;

    ini.VarGroup = "User";
    s.ListServer = ini.ReadString("ListServer", current.ListServer);
    s.Player = ini.ReadString("Player", "");
    s.Game = ini.ReadString("Game", "");
    s.ForceIP = ini.ReadVar("ForceIP", current.ForceIP ? 1 : 0) != 0;
    s.IP = ini.ReadString("IP", current.IP);
    return s;
}

// Cleans the texts only on their way to the file; `s` is const, so the caller's values stay as
// typed.
void SaveLobbySettings(INIClass& ini, const LobbySettings& s) {
    ini.VarGroup = "Windows";
    ini.WriteVar("ServerListWidth", s.ServerListWidth);
    ini.WriteVar("ServerListHeight", s.ServerListHeight);
    ini.WriteVar("ServerListLeft", s.ServerListLeft);
    ini.WriteVar("ServerListTop", s.ServerListTop);

    ini.VarGroup = "List";
    ini.WriteVar("GameNameWidth", s.GameNameWidth);
    ini.WriteVar("PlayersWidth", s.PlayersWidth);
    ini.WriteVar("PingWidth", s.PingWidth);
    ini.WriteVar("HostWidth", s.HostWidth);

    ini.VarGroup = "Graphics";
    // Any nonzero number reads back as true, so -1 here and 1 for ForceIP both survive a round
    // trip.
    ini.WriteVar("UseDirectX", s.UseDirectX ? -1 : 0);
    ini.WriteVar("FullScreen", s.FullScreen ? -1 : 0);

    ini.VarGroup = "User";
    ini.WriteString("ListServer", s.ListServer);
    ini.WriteString("Player", TrimSpaces(s.Player));
    ini.WriteString("Game", FilterGameName(s.Game));
    ini.WriteVar("ForceIP", s.ForceIP ? 1 : 0);
    ini.WriteString("IP", TrimSpaces(s.IP));
}

}  // namespace voidrun
