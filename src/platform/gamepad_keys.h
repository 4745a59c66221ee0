// The pads as the game window's keys: sticks, d-pads, fire buttons, Start and Back.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "platform/sdl_gamepads.h"
#include "platform/services.h"

namespace voidrun {

// The ship keys one pad holds, one bit per entry of kPadShipKeys: the d-pad or the left stick
// past a quarter of its travel turns and thrusts, A or the right trigger past half fires.
uint8_t PadShipKeys(const PadState& pad);

// Turns the pads' changes into the game's key calls. All pads steer the one ship together: a
// ship key goes down when the first pad takes it and up when no pad holds it any more, so a pad
// pulled out lets go of what it held. Start is pressed as F5, Back as Esc.
class GamepadKeys {
  public:
    // Call after every event that `pads` took, with the event.
    void OnPadEvent(const SDL_Event& event, const SdlGamepads& pads, InputSink& sink);

  private:
    uint8_t held_ = 0;  // the ship keys the pads hold, as the sink was last told
};

}  // namespace voidrun
