// Pad sticks, triggers and buttons to the virtual keys the game window reacts to.
#include "platform/gamepad_keys.h"

#include <array>

#include "game/keyboard.h"

namespace voidrun {

namespace {

// The keys a pad can hold, in the bit order of PadShipKeys.
constexpr std::array<int, 5> kPadShipKeys = {kKeyLeft, kKeyRight, kKeyUp, kKeyDown, kKeyCtrl};

// Past a quarter of the stick's travel on its side: 8192 of 32767, -8193 of -32768. A resting
// stick seldom reads exactly 0, and a quarter keeps a slight lean from turning the ship.
bool StickPastDeadZone(int value, bool positive) {
    return positive ? value * 4 > SDL_JOYSTICK_AXIS_MAX : -value * 4 > -SDL_JOYSTICK_AXIS_MIN;
}

// Past half of the trigger's travel of 0..32767.
bool TriggerPastHalf(int value) {
    return value * 2 > SDL_JOYSTICK_AXIS_MAX;
}

bool Held(const PadState& pad, SDL_GameControllerButton button) {
    return (pad.buttons & PadButtonBit(button)) != 0;
}

}  // namespace

uint8_t PadShipKeys(const PadState& pad) {
    const int x = pad.axes[SDL_CONTROLLER_AXIS_LEFTX];
    const int y = pad.axes[SDL_CONTROLLER_AXIS_LEFTY];  // negative is up
    const std::array<bool, kPadShipKeys.size()> held = {
        Held(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT) || StickPastDeadZone(x, false),
        Held(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT) || StickPastDeadZone(x, true),
        Held(pad, SDL_CONTROLLER_BUTTON_DPAD_UP) || StickPastDeadZone(y, false),
        Held(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN) || StickPastDeadZone(y, true),
        Held(pad, SDL_CONTROLLER_BUTTON_A) ||
            TriggerPastHalf(pad.axes[SDL_CONTROLLER_AXIS_TRIGGERRIGHT]),
    };
    uint8_t keys = 0;
    for (std::size_t i = 0; i < held.size(); ++i) {
        if (held[i]) keys |= static_cast<uint8_t>(1u << i);
    }
    return keys;
}

namespace {

uint8_t HeldByAny(const SdlGamepads& pads) {
    uint8_t held = 0;
    for (const PadState& pad : pads.Pads()) held |= PadShipKeys(pad);
    return held;
}

}  // namespace

void GamepadKeys::Adopt(SdlGamepads& pads) {
    pads.Refresh();
    held_ = HeldByAny(pads);
}

void GamepadKeys::OnPadEvent(const SDL_Event& event, const SdlGamepads& pads, InputSink& sink) {
    const uint8_t held = HeldByAny(pads);
    for (std::size_t i = 0; i < kPadShipKeys.size(); ++i) {
        const uint8_t bit = static_cast<uint8_t>(1u << i);
        if ((held & bit) && !(held_ & bit)) sink.OnKeyDown(kPadShipKeys[i]);
        if (!(held & bit) && (held_ & bit)) sink.OnKeyUp(kPadShipKeys[i]);
    }
    held_ = held;
    if (event.type == SDL_CONTROLLERBUTTONDOWN) {
        if (event.cbutton.button == SDL_CONTROLLER_BUTTON_START) sink.OnKeyDown(kKeyF5);
        if (event.cbutton.button == SDL_CONTROLLER_BUTTON_BACK) sink.OnKeyDown(kKeyEsc);
    }
}

}  // namespace voidrun
