// The game controllers SDL knows: opened as they are plugged in, their buttons and axes kept.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <vector>

namespace voidrun {

// One open pad as its events, or the last Refresh, left it.
struct PadState {
    SDL_JoystickID id = -1;
    SDL_GameController* controller = nullptr;
    uint32_t buttons = 0;  // bit 1 << SDL_GameControllerButton for each button held down
    uint32_t pressed = 0;  // buttons that went down since the last ForgetPresses
    uint32_t ignored = 0;  // buttons held since IgnoreHeld, not counted until let go
    std::array<int16_t, SDL_CONTROLLER_AXIS_MAX> axes{};  // SDL's values, triggers 0..32767
};

// Every pad, as one window sees them. The pads present when it is made are opened at once, later
// ones as their "added" event comes; an unplugged pad is closed and leaves the list.
class SdlGamepads {
  public:
    SdlGamepads();
    ~SdlGamepads();
    SdlGamepads(const SdlGamepads&) = delete;
    SdlGamepads& operator=(const SdlGamepads&) = delete;

    // Takes a controller event into the pads' state; false for any other event, and for the
    // events of a pad that is not open here.
    bool OnSdlEvent(const SDL_Event& event);
    // Brings the pads up to SDL's own state: opens pads that came, closes those that went and
    // reads every button and axis afresh, for when some other loop took their events off the
    // queue (a modal box's, say). Presses noted so far are kept.
    void Refresh();
    const std::vector<PadState>& Pads() const { return pads_; }
    // The buttons that any pad holds down or pressed since the last ForgetPresses, so that a
    // press and its release between two looks at the pads still count once.
    uint32_t HeldOrPressedButtons() const;
    void ForgetPresses();
    // The buttons held now count for nothing until they are let go and pressed anew: the A
    // that started a game, still down as the lobby shows again, presses nothing there.
    void IgnoreHeld();

  private:
    // Opens the pad at SDL's device `index` unless it is open already or no game controller.
    void Open(int index);
    PadState* Find(SDL_JoystickID id);
    // Reads `pad`'s buttons and axes from SDL.
    static void Read(PadState& pad);

    bool ready_ = false;  // SDL's game-controller layer is up
    std::vector<PadState> pads_;
};

// The bit of `button` in PadState::buttons.
constexpr uint32_t PadButtonBit(SDL_GameControllerButton button) {
    return 1u << static_cast<unsigned>(button);
}

}  // namespace voidrun
