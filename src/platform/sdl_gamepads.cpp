// Opening and closing game controllers as they come and go, and their state from SDL's events.
#include "platform/sdl_gamepads.h"

#include <algorithm>

namespace voidrun {

// Keeps a list of open controllers and a button and axis state for each, fed in two ways: events
// change single bits as they arrive, and Refresh reads everything anew from SDL. Both ways, like
// the constructor, add pads through Open, which refuses one already listed, so a pad has one entry
// however often it is announced. HeldOrPressedButtons then merges the pads into one mask, which
// ForgetPresses and IgnoreHeld trim between looks.
SdlGamepads::SdlGamepads() {
    // Without the game-controller layer there are simply no pads: the keyboard still plays.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;
    ready_ = true;
    // SDL also queues an "added" event for each of these; Open skips a pad that is open.
    for (int index = 0; index < SDL_NumJoysticks(); ++index) Open(index);
}

SdlGamepads::~SdlGamepads() {
    // Pads are closed while the subsystem still runs. If it never started, Open refused every pad
    // and the list is empty.
    for (const PadState& pad : pads_) SDL_GameControllerClose(pad.controller);
    if (ready_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void SdlGamepads::Open(int index) {
    if (!ready_ || !SDL_IsGameController(index)) return;
    // The index is only a place in SDL's current device list, so the duplicate check goes by
    // instance id, which stays with a pad while it is connected.
    if (Find(SDL_JoystickGetDeviceInstanceID(index)) != nullptr) return;
    SDL_GameController* controller = SDL_GameControllerOpen(index);
    if (controller == nullptr) return;
    PadState pad;
    pad.controller = controller;
    pad.id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    // A pad plugged in with a button already down holds it from the start.
    Read(pad);
    // Growing the vector may move its elements, so a pointer from Find must not be kept across
    // Open.
    pads_.push_back(pad);
}

// Overwrites buttons and axes but leaves pressed and ignored to the callers.
void SdlGamepads::Read(PadState& pad) {
    pad.buttons = 0;
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
        const auto button = static_cast<SDL_GameControllerButton>(b);
        if (SDL_GameControllerGetButton(pad.controller, button))
            pad.buttons |= PadButtonBit(button);
    }
    for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a) {
        pad.axes[a] =
            SDL_GameControllerGetAxis(pad.controller, static_cast<SDL_GameControllerAxis>(a));
    }
}

void SdlGamepads::Refresh() {
    std::erase_if(pads_, [](const PadState& pad) {
        if (SDL_GameControllerGetAttached(pad.controller)) return false;
        SDL_GameControllerClose(pad.controller);
        return true;
    });
    for (PadState& pad : pads_) {
        Read(pad);
        // Drops the mark from buttons found up, whose release event may never have come here:
        // ignored 0b11 with buttons 0b01 leaves 0b01.
        pad.ignored &= pad.buttons;
    }
    for (int index = 0; index < SDL_NumJoysticks(); ++index) Open(index);
}

PadState* SdlGamepads::Find(SDL_JoystickID id) {
    const auto it =
        std::find_if(pads_.begin(), pads_.end(), [id](const PadState& p) { return p.id == id; });
    return it == pads_.end() ? nullptr : &*it;
}

bool SdlGamepads::OnSdlEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED: {
            const std::size_t before = pads_.size();
            Open(event.cdevice.which);  // a device index here, an instance id everywhere else
            return pads_.size() != before;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            PadState* pad = Find(event.cdevice.which);
            if (pad == nullptr) return false;
            SDL_GameControllerClose(pad->controller);
            // The pointer's distance from data() is the index to erase; pad is invalid afterwards.
            pads_.erase(pads_.begin() + (pad - pads_.data()));
            return true;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            PadState* pad = Find(event.cbutton.which);
            // The range check also keeps the shift in PadButtonBit within the mask.
            if (pad == nullptr || event.cbutton.button >= SDL_CONTROLLER_BUTTON_MAX) return false;
            const uint32_t bit =
                PadButtonBit(static_cast<SDL_GameControllerButton>(event.cbutton.button));
            if (event.type == SDL_CONTROLLERBUTTONDOWN) {
                pad->buttons |= bit;
                pad->pressed |= bit;
            } else {
                // The pressed bit stays set, so a quick tap still counts until ForgetPresses.
                pad->buttons &= ~bit;
                pad->ignored &= ~bit;
            }
            return true;
        }
        case SDL_CONTROLLERAXISMOTION: {
            PadState* pad = Find(event.caxis.which);
            if (pad == nullptr || event.caxis.axis >= SDL_CONTROLLER_AXIS_MAX) return false;
            pad->axes[event.caxis.axis] = event.caxis.value;
            return true;
        }
        default:
            return false;
    }
}

uint32_t SdlGamepads::HeldOrPressedButtons() const {
    uint32_t buttons = 0;
    // With buttons 0b011, pressed 0b100 and ignored 0b001, a pad adds 0b110.
    for (const PadState& pad : pads_) buttons |= (pad.buttons | pad.pressed) & ~pad.ignored;
    return buttons;
}

void SdlGamepads::ForgetPresses() {
    for (PadState& pad : pads_) pad.pressed = 0;
}

void SdlGamepads::IgnoreHeld() {
    for (PadState& pad : pads_) {
        pad.ignored = pad.buttons;
        pad.pressed = 0;
    }
}

}  // namespace voidrun
