// The pads as Dear ImGui's gamepad navigation of the lobby window.
#pragma once

#include "platform/sdl_gamepads.h"

struct ImGuiIO;

namespace voidrun {

// Writes the pads into `io`'s navigation inputs for the coming frame, every pad alike: the d-pad
// moves between the controls and the rows, A activates, B backs out, the left stick scrolls.
// A press made since the last frame counts in this one even when it was let go meanwhile.
void FeedGamepadNavigation(SdlGamepads& pads, ImGuiIO& io);

// True while a pad holds something the navigation acts on, so frames must go on coming (moves
// repeat and the stick scrolls while held).
bool GamepadNavigationHeld(const SdlGamepads& pads);

}  // namespace voidrun
