// SDL key codes to the virtual-key codes the game window reacts to.
#pragma once

#include <SDL.h>

namespace voidrun {

// The virtual-key code of an SDL key, or 0 for a key the game does not use.
int VirtualKeyFromSdl(SDL_Keycode key);

}  // namespace voidrun
