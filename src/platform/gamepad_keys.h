// The pads as the game window's keys: sticks, d-pads, fire buttons, Start and Back.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "base/services.h"
#include "platform/sdl_gamepads.h"

namespace voidrun {

// The ship keys one pad holds, bits 0 to 4 for Left, Right, Up, Down and Ctrl: the d-pad or the
// left stick past a quarter of its travel turns and thrusts, A or the right trigger past half
// fires.
uint8_t PadShipKeys(const PadState& pad);

// Turns the pads' changes into the game's key calls. All pads steer the one ship together: a
// ship key goes down when the first pad takes it and up when no pad holds it any more, so a pad
// pulled out lets go of what it held. Start is pressed as F5, Back as Esc.
class GamepadKeys {
  public:
    // Takes what the pads hold now as already told, so that a button held as the keys start
    // going to the game (the A that pressed Join Game, say) acts only once pressed anew.
    void Adopt(SdlGamepads& pads);
    // Call after every event that `pads` took, with the event.
    void OnPadEvent(const SDL_Event& event, const SdlGamepads& pads, InputSink& sink);

  private:
    uint8_t held_ = 0;  // the ship keys the pads hold, as the sink was last told
};

}  // namespace voidrun
