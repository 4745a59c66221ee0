// Keyboard of the game window: ship keys, chat entry, the demonstration pilot, leaving.
#pragma once

#include <cstdint>

#include "game/game_state.h"

namespace voidrun {

// Virtual-key codes the game window reacts to.
constexpr int kKeyBackspace = 8;
constexpr int kKeyEnter = 13;
constexpr int kKeyCtrl = 17;
constexpr int kKeyEsc = 27;
constexpr int kKeySpace = 32;
constexpr int kKeyLeft = 37;
constexpr int kKeyUp = 38;
constexpr int kKeyRight = 39;
constexpr int kKeyDown = 40;
constexpr int kKeyF5 = 116;

// The control bit a ship key drives, or 0 for any other key.
int16_t ShipKeyBit(int key);
// Sets `bits` in the local ship's controls.
void ControlOn(GameContext& ctx, int16_t bits);
// Clears `bits` in the local ship's controls.
void ControlOff(GameContext& ctx, int16_t bits);
// A key went down. Returns true when the key asks to leave the game (Esc).
bool KeyDown(GameContext& ctx, int key);
// A character was typed.
void KeyPress(GameContext& ctx, uint8_t character);
// A key went up.
void KeyUp(GameContext& ctx, int key);
// One step of the demonstration pilot: fire always, and a 100-pass cycle of manoeuvres.
void AutoPilotStep(GameContext& ctx);

}  // namespace voidrun
