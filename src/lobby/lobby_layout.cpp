// The design table of the server list window and its layout rule.
#include "lobby/lobby_layout.h"

#include "game/bot_pilot.h"

namespace voidrun {

namespace {

void Place(LobbyControls& c, LobbyControl id, ControlKind kind, const std::string& text,
           TwipRect rect, LobbyControl frame = LobbyControl::None) {
    ControlState& s = c[id];
    s.kind = kind;
    s.text = text;
    s.rect = rect;
    s.frame = frame;
    switch (kind) {
        case ControlKind::Label:
        case ControlKind::Frame:
            s.foreColour = kLightGreen;
            s.backColour = kBlack;
            break;
        case ControlKind::Option:
        case ControlKind::Check:
            s.foreColour = kWhite;
            s.backColour = kBlack;
            break;
        case ControlKind::TextBox:
        case ControlKind::ListView:
        case ControlKind::UpDown:
            s.foreColour = kBlack;
            s.backColour = kWindowBackground;
            break;
        case ControlKind::Button:
            break;
    }
}

}  // namespace

LobbyControls DesignControls(const std::string& listServerAddress) {
    using C = LobbyControl;
    using K = ControlKind;
    LobbyControls c;
    c.caption = kLobbyCaption;
    c.window = {0, 0, kDesignWidth, kDesignHeight};
    Place(c, C::cmdStop, K::Button, "Stop", {375, 150, 1455, 375});
    Place(c, C::btnRefresh, K::Button, "Refresh", {1830, 150, 1455, 375});
    Place(c, C::btnJoin, K::Button, "Join Game", {3330, 150, 1455, 375});
    Place(c, C::btnHost, K::Button, "Host Game", {4785, 150, 1455, 375});
    Place(c, C::listServers, K::ListView, "", {120, 600, 6375, 3810});
    // Above the client area: never visible, it only holds the address.
    Place(c, C::txtListServerAddr, K::TextBox, listServerAddress, {120, -375, 3255, 285});
    Place(c, C::lblStatus, K::Label, "Connecting to ListServer...", {240, 4560, 3135, 255});
    Place(c, C::fraGraphics, K::Frame, "Graphics Engine", {6720, 120, 2055, 975});
    Place(c, C::optDX8, K::Option, "DirectX", {240, 360, 1695, 255}, C::fraGraphics);
    Place(c, C::optClassic, K::Option, "Classic", {240, 600, 975, 255}, C::fraGraphics);
    Place(c, C::fraView, K::Frame, "View Mode", {6720, 1200, 2055, 975});
    Place(c, C::optFullScreen, K::Option, "Full Screen", {240, 360, 1215, 255}, C::fraView);
    Place(c, C::optWindowed, K::Option, "Windowed", {240, 600, 1095, 255}, C::fraView);
    Place(c, C::lblPlayer, K::Label, "Player name:", {6720, 2400, 1455, 255});
    Place(c, C::txtPlayer, K::TextBox, "", {6720, 2640, 2055, 375});
    Place(c, C::lblGame, K::Label, "Game Name:", {6720, 3120, 1455, 255});
    Place(c, C::txtGame, K::TextBox, "", {6720, 3360, 2055, 375});
    Place(c, C::fraIP, K::Frame, "IP Address", {6720, 3840, 2055, 1095});
    Place(c, C::chkForceIP, K::Check, "Force IP", {150, 360, 1455, 255}, C::fraIP);
    Place(c, C::txtIP, K::TextBox, "", {150, 630, 1770, 315}, C::fraIP);
    // In the free space between the status line and the list's right end, clear of both.
    Place(c, C::lblBots, K::Label, "Computer players:", {3840, 4560, 1575, 255});
    Place(c, C::updBots, K::UpDown, "", {5460, 4530, 1035, 315});

    c[C::cmdStop].enabled = false;
    c[C::optDX8].value = true;
    c[C::optWindowed].value = true;
    c[C::txtPlayer].maxLength = 20;
    c[C::txtGame].maxLength = 25;
    c[C::txtIP].maxLength = 16;
    c[C::txtIP].enabled = false;
    c[C::txtIP].backColour = kInactiveCaptionText;
    c[C::txtListServerAddr].visible = false;
    c[C::updBots].maxNumber = kMaxBots;
    c.columns = {{{"Game name", 1440}, {"Players", 1440}, {"Ping", 1440}, {"Host", 1440}}};
    return c;
}

LayoutDistances MeasureLayout(const LobbyControls& c, int32_t width, int32_t height) {
    using C = LobbyControl;
    LayoutDistances d;
    d.listRight = width - c[C::listServers].rect.width;
    d.listBottom = height - c[C::listServers].rect.height;
    d.refresh = width - c[C::btnRefresh].rect.left;
    d.stop = width - c[C::cmdStop].rect.left;
    d.addressBox = width - c[C::txtListServerAddr].rect.width;
    d.status = height - c[C::lblStatus].rect.top;
    d.botsLabel = height - c[C::lblBots].rect.top;
    d.botsBox = height - c[C::updBots].rect.top;
    d.rightColumn = width - c[C::fraGraphics].rect.left;
    return d;
}

void ApplyLayout(LobbyControls& c, const LayoutDistances& d) {
    using C = LobbyControl;
    if (c.minimised) return;
    const int32_t w = c.window.width;
    const int32_t h = c.window.height;
    c[C::listServers].rect.width = w - d.listRight;
    c[C::listServers].rect.height = h - d.listBottom;
    c[C::btnRefresh].rect.left = w - d.refresh;
    c[C::cmdStop].rect.left = w - d.stop;
    c[C::txtListServerAddr].rect.width = w - d.addressBox;
    c[C::lblStatus].rect.top = h - d.status;
    c[C::lblBots].rect.top = h - d.botsLabel;
    c[C::updBots].rect.top = h - d.botsBox;
    for (C id : {C::fraGraphics, C::fraView, C::lblPlayer, C::txtPlayer, C::lblGame, C::txtGame,
                 C::fraIP}) {
        c[id].rect.left = w - d.rightColumn;
    }
}

}  // namespace voidrun
