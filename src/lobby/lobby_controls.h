// The server list window's controls as plain data: what the window shows and what it was told.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace voidrun {

// Every control of the window. Lengths are twips (15 to a pixel); a control inside a frame is
// placed relative to that frame.
enum class LobbyControl {
    cmdStop,
    btnRefresh,
    btnJoin,
    btnHost,
    listServers,
    txtListServerAddr,
    lblStatus,
    fraGraphics,
    optDX8,
    optClassic,
    fraView,
    optFullScreen,
    optWindowed,
    lblPlayer,
    txtPlayer,
    lblGame,
    txtGame,
    fraIP,
    chkForceIP,
    txtIP,
    // Added beside the status line: how many computer players a hosted game gets.
    lblBots,
    updBots,
    None,  // no control: "no frame", "no focus"
};
constexpr std::size_t kLobbyControlCount = static_cast<std::size_t>(LobbyControl::None);

// UpDown: a one-digit box with a down and an up button, holding `number` from 0 to `maxNumber`.
enum class ControlKind { Button, ListView, TextBox, Label, Frame, Option, Check, UpDown };

struct TwipRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const TwipRect&) const = default;
};

// Colours as 0xRRGGBB.
constexpr uint32_t kLightGreen = 0x80FF80;           // frame and label captions
constexpr uint32_t kWhite = 0xFFFFFF;                // option and check captions
constexpr uint32_t kWindowBackground = 0xFFFFFF;     // an enabled text box
constexpr uint32_t kInactiveCaptionText = 0xD4D0C8;  // the disabled forced-address box
constexpr uint32_t kBlack = 0x000000;

struct ControlState {
    ControlKind kind = ControlKind::Label;
    std::string text;  // caption or text, Windows-1252
    TwipRect rect;
    LobbyControl frame = LobbyControl::None;  // the frame it sits in
    bool enabled = true;
    bool visible = true;
    bool value = false;         // an option that is chosen, a box that is ticked
    std::size_t maxLength = 0;  // most characters a text box takes; 0 for no limit
    int32_t number = 0;         // an up-down box's value
    int32_t maxNumber = 0;      // the largest value an up-down box offers, at most 9
    uint32_t foreColour = kBlack;
    uint32_t backColour = kBlack;
    bool operator==(const ControlState&) const = default;
};

// One game in the list: what the four columns show and the hidden key.
struct ListRow {
    std::string text;        // "Game name"
    std::string players;     // "Players"
    std::string ping;        // "Ping"
    std::string hostPlayer;  // "Host"
    std::string key;         // the host's address text
    bool operator==(const ListRow&) const = default;
};

struct ListColumn {
    std::string header;
    int32_t width = 0;  // twips
    bool operator==(const ListColumn&) const = default;
};

// Where the window sits: the client area's size and its top-left corner on the screen, twips.
struct WindowPlacement {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const WindowPlacement&) const = default;
};

// What the user did, handed to the window's handlers after the frame that saw it was drawn.
enum class LobbyEvent {
    cmdStop_Click,
    btnRefresh_Click,
    btnJoin_Click,
    btnHost_Click,
    optDX8_Click,
    optClassic_Click,
    optFullScreen_Click,
    optWindowed_Click,
    chkForceIP_Click,
    listServers_DblClick,
    Form_Unload,  // the close box, or a request to end the program
};

struct LobbyControls {
    std::string caption;
    WindowPlacement window;
    bool visible = false;
    bool minimised = false;  // kept up to date by the window system
    std::array<ControlState, kLobbyControlCount> controls{};
    std::array<ListColumn, 4> columns{};
    std::vector<ListRow> rows;                // in the order they were added
    std::string selectedKey;                  // the key of the selected row; empty when none is
    LobbyControl focus = LobbyControl::None;  // where the focus goes next; the view clears it

    ControlState& operator[](LobbyControl c) { return controls[static_cast<std::size_t>(c)]; }
    const ControlState& operator[](LobbyControl c) const {
        return controls[static_cast<std::size_t>(c)];
    }
    bool operator==(const LobbyControls&) const = default;
};

// Whoever runs the handlers of the window's events.
class LobbyEventSink {
  public:
    virtual ~LobbyEventSink() = default;
    virtual void OnLobbyEvent(LobbyEvent event) = 0;
};

}  // namespace voidrun
