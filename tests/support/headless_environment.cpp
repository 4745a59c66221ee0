// Every test program runs without a display or a sound card, however it is started.
#include <cstdlib>

namespace {

// Before main: SDL reads these when a test opens a window, a font or an audio device. A value
// the caller set on purpose is kept.
const bool kHeadless = [] {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    return true;
}();

}  // namespace
