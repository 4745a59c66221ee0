// The process's platform pieces, made once by main and shared by the lobby and the game.
#pragma once

#include "platform/sdl_event_loop.h"
#include "platform/sdl_library.h"
#include "platform/sdl_message_box.h"
#include "platform/sdl_tone.h"
#include "platform/system_clock.h"

namespace voidrun {

struct Platform {
    // First, so that SDL ends after every piece below has let go of it.
    SdlLibrary library;
    SystemTickCounter clock;
    SystemRandom random;
    SdlTone tone;
    SdlMessageBoxes boxes;
    SdlEventLoop events;
};

}  // namespace voidrun
