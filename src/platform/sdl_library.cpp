// The SDL library's lifetime for the whole process, and its last error text.
#include "platform/sdl_library.h"

#include <SDL.h>

#include "platform/x11_errors.h"

namespace voidrun {

SdlLibrary::SdlLibrary() {
    KeepXErrorsNonFatalFromTheStart();
}

SdlLibrary::~SdlLibrary() {
    SDL_Quit();
}

std::string LastPlatformError() {
    return SDL_GetError();
}

}  // namespace voidrun
