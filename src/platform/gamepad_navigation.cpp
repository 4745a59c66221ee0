// Pad buttons and the left stick to ImGui's navigation inputs, all pads merged.
#include "platform/gamepad_navigation.h"

#include <imgui.h>

#include <algorithm>
#include <utility>

namespace voidrun {

namespace {

// The stick leans this far before it scrolls: a quarter of its travel, as in the game.
constexpr float kStickDeadZone = 32768.0f / 4;

// Both functions below walk this table, so a button added here is fed to ImGui and also counts as
// held in GamepadNavigationHeld.
constexpr std::pair<ImGuiNavInput, SDL_GameControllerButton> kNavButtons[] = {
    {ImGuiNavInput_Activate, SDL_CONTROLLER_BUTTON_A},
    {ImGuiNavInput_Cancel, SDL_CONTROLLER_BUTTON_B},
    {ImGuiNavInput_DpadLeft, SDL_CONTROLLER_BUTTON_DPAD_LEFT},
    {ImGuiNavInput_DpadRight, SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
    {ImGuiNavInput_DpadUp, SDL_CONTROLLER_BUTTON_DPAD_UP},
    {ImGuiNavInput_DpadDown, SDL_CONTROLLER_BUTTON_DPAD_DOWN},
};

// How far past the dead zone `value` leans towards `sign`, 0 to 1.
float Lean(int value, float sign) {
    // The travel beyond the dead zone is rescaled to start at 0: with sign 1, 8192 gives 0, 20000
    // about 0.48 and 32767 gives 1.
    const float past =
        (sign * static_cast<float>(value) - kStickDeadZone) / (32767 - kStickDeadZone);
    // A lean the other way or inside the dead zone comes out negative and becomes 0; -32768 with
    // sign -1 lands just above 1 and is cut back.
    return std::clamp(past, 0.0f, 1.0f);
}

}  // namespace

void FeedGamepadNavigation(SdlGamepads& pads, ImGuiIO& io) {
    if (pads.Pads().empty()) {
        io.BackendFlags &= ~ImGuiBackendFlags_HasGamepad;
        return;
    }
    io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
    const uint32_t buttons = pads.HeldOrPressedButtons();
    // Must follow the read above, which still needs the presses this drops.
    pads.ForgetPresses();
    for (const auto& [input, button] : kNavButtons) {
        io.NavInputs[input] = (buttons & PadButtonBit(button)) != 0 ? 1.0f : 0.0f;
    }
    // Order matters: the loop reads the X axis for the first two entries and Y for the rest. Up is
    // -1 because SDL's Y axis grows downwards.
    const std::pair<ImGuiNavInput, float> stick[] = {{ImGuiNavInput_LStickLeft, -1},
                                                     {ImGuiNavInput_LStickRight, 1},
                                                     {ImGuiNavInput_LStickUp, -1},
                                                     {ImGuiNavInput_LStickDown, 1}};
    for (std::size_t i = 0; i < std::size(stick); ++i) {
        const SDL_GameControllerAxis axis =
            i < 2 ? SDL_CONTROLLER_AXIS_LEFTX : SDL_CONTROLLER_AXIS_LEFTY;
        float lean = 0;
        for (const PadState& pad : pads.Pads()) {
            // The strongest lean wins, so a resting pad cannot cancel another's.
            lean = std::max(lean, Lean(pad.axes[axis], stick[i].second));
        }
        io.NavInputs[stick[i].first] = lean;
    }
}

bool GamepadNavigationHeld(const SdlGamepads& pads) {
    uint32_t mask = 0;
    for (const auto& entry : kNavButtons) mask |= PadButtonBit(entry.second);
    for (const PadState& pad : pads.Pads()) {
        // Buttons marked ignored don't count, nor do those outside the table, such as Start; the
        // sticks below have no such exemption.
        if ((pad.buttons & ~pad.ignored & mask) != 0) return true;
        for (const SDL_GameControllerAxis axis :
             {SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY}) {
            if (Lean(pad.axes[axis], -1) > 0 || Lean(pad.axes[axis], 1) > 0) return true;
        }
    }
    return false;
}

}  // namespace voidrun
