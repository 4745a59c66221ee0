// Draws the server list window's controls with Dear ImGui and notes what the user did.
#pragma once

#include <string>
#include <vector>

#include "lobby/lobby_controls.h"

namespace voidrun {

// What the view keeps between frames that the controls do not hold.
struct LobbyViewState {
    std::vector<std::size_t> order;  // rows in the order shown; list order until a header click
    int sortColumn = -1;             // -1: not sorted
    bool sortDescending = false;
    // Window pixels per pixel at 96 dots per inch: every length of the window is drawn this many
    // times as large, so that the twips of its layout keep their length on any display.
    float scale = 1;
};

// Builds the window's widgets into the current ImGui frame. Text edits, the selected row and the
// column widths go straight into `controls`; clicks that have handlers are added to `events`.
// `doubleClick` is true in the frame that sees the second press of a double-click.
void DrawLobbyControls(LobbyControls& controls, LobbyViewState& state, bool doubleClick,
                       std::vector<LobbyEvent>& events);

// `codepoint` as one byte of the Windows-1252 code page, or 0 when the code page lacks it.
unsigned char Cp1252FromCodepoint(unsigned codepoint);

}  // namespace voidrun
