// Mapping of SDL keys to virtual-key codes: both Ctrl keys fire, both Enter keys send.
#include "platform/key_codes.h"

#include "game/keyboard.h"

namespace voidrun {

int VirtualKeyFromSdl(SDL_Keycode key) {
    switch (key) {
        case SDLK_LCTRL:
        case SDLK_RCTRL:
            return kKeyCtrl;
        case SDLK_LEFT:
            return kKeyLeft;
        case SDLK_RIGHT:
            return kKeyRight;
        case SDLK_UP:
            return kKeyUp;
        case SDLK_DOWN:
            return kKeyDown;
        case SDLK_F5:
            return kKeyF5;
        case SDLK_ESCAPE:
            return kKeyEsc;
        case SDLK_SPACE:
            return kKeySpace;
        case SDLK_BACKSPACE:
            return kKeyBackspace;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return kKeyEnter;
        default:
            return 0;
    }
}

}  // namespace voidrun
