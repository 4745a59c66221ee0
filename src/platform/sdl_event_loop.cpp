// Routing SDL events by window id, then each window's turn, on one thread.
#include "platform/sdl_event_loop.h"

#include <algorithm>

#include "platform/system_clock.h"

namespace voidrun {

namespace {

// The id of the window an event belongs to; 0 for events of the whole program.
Uint32 EventWindowId(const SDL_Event& event) {
    switch (event.type) {
        case SDL_WINDOWEVENT:
            return event.window.windowID;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            return event.key.windowID;
        case SDL_TEXTINPUT:
            return event.text.windowID;
        case SDL_TEXTEDITING:
            return event.edit.windowID;
        case SDL_MOUSEMOTION:
            return event.motion.windowID;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            return event.button.windowID;
        case SDL_MOUSEWHEEL:
            return event.wheel.windowID;
        default:
            return 0;
    }
}

bool IsKeyboardEvent(const SDL_Event& event) {
    return event.type == SDL_KEYDOWN || event.type == SDL_KEYUP || event.type == SDL_TEXTINPUT ||
           event.type == SDL_TEXTEDITING;
}

}  // namespace

void SdlEventLoop::Attach(SDL_Window* window, SdlEventTarget* target) {
    Detach(window);
    attached_.push_back({SDL_GetWindowID(window), target});
}

void SdlEventLoop::Detach(SDL_Window* window) {
    const Uint32 id = SDL_GetWindowID(window);
    std::erase_if(attached_, [id](const Attached& a) { return a.windowId == id; });
}

bool SdlEventLoop::IsAttached(const SdlEventTarget* target) const {
    return std::any_of(attached_.begin(), attached_.end(),
                       [target](const Attached& a) { return a.target == target; });
}

void SdlEventLoop::Route(const SDL_Event& event) {
    if (event.type == SDL_QUIT) quitRequested_ = true;
    if (attached_.empty()) return;
    if (event.type == SDL_QUIT) {
        attached_.back().target->OnQuitRequest();
        return;
    }
    if (keyboardOwner_ != nullptr && IsKeyboardEvent(event) && IsAttached(keyboardOwner_)) {
        keyboardOwner_->OnSdlEvent(event);
        return;
    }
    Uint32 id = EventWindowId(event);
    // Keys without a window (pushed events, some drivers) go to the window with the focus,
    // or to the newest one.
    if (id == 0 && IsKeyboardEvent(event)) {
        SDL_Window* focus = SDL_GetKeyboardFocus();
        id = focus != nullptr ? SDL_GetWindowID(focus) : attached_.back().windowId;
    }
    const std::vector<Attached> targets = attached_;
    for (const Attached& a : targets) {
        if ((id == 0 || a.windowId == id) && IsAttached(a.target)) a.target->OnSdlEvent(event);
    }
}

void SdlEventLoop::DoEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) Route(event);
    // A window's turn may run a handler that waits and calls DoEvents itself, or attach a
    // new window: walk a copy, and skip windows that went away meanwhile.
    const std::vector<Attached> targets = attached_;
    for (const Attached& a : targets) {
        if (IsAttached(a.target)) a.target->AfterEvents();
    }
}

bool SdlEventLoop::QuitRequested() const {
    return quitRequested_ ||
           (SDL_WasInit(SDL_INIT_EVENTS) != 0 && SDL_HasEvent(SDL_QUIT) == SDL_TRUE);
}

void SdlEventLoop::WaitUntilTick(int32_t tick) {
    SleepUntilTick(tick);
}

bool SdlEventLoop::WaitUntilTickOrReadable(int32_t tick, int32_t socket) {
    if (socket < 0) {
        SleepUntilTick(tick);
        return false;
    }
    return SleepUntilTickOrReadable(tick, socket);
}

}  // namespace voidrun
