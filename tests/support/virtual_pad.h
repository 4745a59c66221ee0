// A game controller that SDL itself makes up: every button and axis of SDL's controller layout,
// set from the test and read back as the program reads it.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

namespace voidrun::testing {

class VirtualPad {
  public:
    VirtualPad() {
        // Without a display no window ever has the keyboard focus, and SDL drops the input of
        // pads whose program has no focused window.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
            ADD_FAILURE() << SDL_GetError();
            return;
        }
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        desc.name = "Virtual test pad";
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index < 0 || !SDL_IsGameController(index)) {
            ADD_FAILURE() << "no virtual game controller: " << SDL_GetError();
            return;
        }
        joystick_ = SDL_JoystickOpen(index);
        controller_ = SDL_GameControllerOpen(index);
        if (joystick_ == nullptr || controller_ == nullptr) ADD_FAILURE() << SDL_GetError();
    }
    ~VirtualPad() {
        Unplug();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    bool Ok() const { return joystick_ != nullptr && controller_ != nullptr; }
    SDL_JoystickID Id() const { return joystick_ ? SDL_JoystickInstanceID(joystick_) : -1; }

    void Button(SDL_GameControllerButton button, bool down) {
        if (joystick_) SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0);
    }
    // Sets the raw axis. SDL spreads a trigger's -32768..32767 over the 0..32767 it reports.
    void Axis(SDL_GameControllerAxis axis, int16_t raw) {
        if (joystick_) SDL_JoystickSetVirtualAxis(joystick_, axis, raw);
    }
    // The axis as the game-controller layer reports it, once its events were pumped.
    int16_t Reading(SDL_GameControllerAxis axis) const {
        return controller_ ? SDL_GameControllerGetAxis(controller_, axis) : 0;
    }
    // Every button up, every stick centred, both triggers released.
    void Rest() {
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
            Button(static_cast<SDL_GameControllerButton>(b), false);
        }
        for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a) {
            const bool trigger =
                a == SDL_CONTROLLER_AXIS_TRIGGERLEFT || a == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
            Axis(static_cast<SDL_GameControllerAxis>(a), trigger ? SDL_JOYSTICK_AXIS_MIN : 0);
        }
    }
    // Pulls the pad out: SDL sends its "removed" event at the next pump.
    void Unplug() {
        if (joystick_ == nullptr) return;
        const SDL_JoystickID id = Id();
        SDL_GameControllerClose(controller_);
        SDL_JoystickClose(joystick_);
        controller_ = nullptr;
        joystick_ = nullptr;
        // Device indexes move up as other pads go: find this one's by its id.
        for (int index = 0; index < SDL_NumJoysticks(); ++index) {
            if (SDL_JoystickGetDeviceInstanceID(index) == id) {
                SDL_JoystickDetachVirtual(index);
                break;
            }
        }
    }

  private:
    SDL_Joystick* joystick_ = nullptr;
    SDL_GameController* controller_ = nullptr;
};

}  // namespace voidrun::testing
