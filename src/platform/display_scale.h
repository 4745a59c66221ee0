// How much larger than at 96 dots per inch the lobby's controls are drawn on a window's display.
#pragma once

#include <SDL.h>

namespace voidrun {

// The display's dots per inch over 96, in quarter steps from 1 to 4: the desktop's Xft.dpi
// setting when it has one, else the size the display reports, else 1.
float DisplayScale(SDL_Window* window);
// `dpi` over 96 in quarter steps from 1 to 4; 1 for no value.
float ScaleOfDpi(float dpi);

}  // namespace voidrun
