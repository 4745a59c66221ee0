// The process-wide SDL event loop: routes each event to the window it belongs to.
#pragma once

#include <SDL.h>

#include <vector>

#include "base/services.h"

namespace voidrun {

// A window that takes its share of the SDL events.
class SdlEventTarget {
  public:
    virtual ~SdlEventTarget() = default;
    // An event of this window (keys, text, mouse, window events), or one that names no window.
    virtual void OnSdlEvent(const SDL_Event& event) = 0;
    // The program is asked to end (SIGINT, SIGTERM): only the newest window gets this.
    virtual void OnQuitRequest() = 0;
    // Called once per DoEvents after every pending event was routed.
    virtual void AfterEvents() {}
};

class SdlEventLoop : public EventLoop {
  public:
    // From now on `target` gets the events of `window`; the newest target gets quit requests.
    void Attach(SDL_Window* window, SdlEventTarget* target);
    // `window`'s target gets nothing more.
    void Detach(SDL_Window* window);

    // While set, every keyboard event goes to `target` alone, whichever window SDL gives it to
    // (a small window that must answer Esc although another holds the focus); nullptr ends it.
    void SetKeyboardOwner(SdlEventTarget* target) { keyboardOwner_ = target; }

    void DoEvents() override;
    void WaitUntilTick(int32_t tick) override;
    bool WaitUntilTickOrReadable(int32_t tick, int32_t socket) override;
    // True once the program was asked to end (SIGINT, SIGTERM), also when the request still
    // waits in the queue.
    bool QuitRequested() const;

  private:
    struct Attached {
        Uint32 windowId;
        SdlEventTarget* target;
    };
    void Route(const SDL_Event& event);
    bool IsAttached(const SdlEventTarget* target) const;

    std::vector<Attached> attached_;
    bool quitRequested_ = false;
    SdlEventTarget* keyboardOwner_ = nullptr;
};

}  // namespace voidrun
