// The small platform services the game uses; SDL-backed in platform/, scripted in the tests.
#pragma once

#include <cstdint>
#include <string>

namespace voidrun {

// The system's millisecond tick counter, as a wrapping 32-bit signed value.
class TickCounter {
  public:
    virtual ~TickCounter() = default;
    // Milliseconds since an arbitrary start (system boot on Linux), wrapping at 2^32.
    virtual int32_t GetTickCount() = 0;
};

// A uniform random source that can be reseeded from the clock.
class RandomSource {
  public:
    virtual ~RandomSource() = default;
    // A uniform number in [0, 1).
    virtual double Rnd() = 0;
    // Reseeds the source from the clock.
    virtual void Randomize() = 0;
};

// A short tone, queued behind the ones still playing; the caller never waits for it.
class ToneOutput {
  public:
    virtual ~ToneOutput() = default;
    // Queues a tone of `frequency` hertz for `milliseconds` and returns at once; without a sound
    // device nothing is played.
    virtual void Beep(int frequency, int milliseconds) = 0;
};

enum class MessageIcon { None, Critical };

// The modal message box with one OK button.
class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    // Shows `text` under `title` and waits for OK.
    virtual void ShowMessage(const std::string& title, const std::string& text,
                             MessageIcon icon) = 0;
};

// The process-wide window system: its pending events and the waits between them.
class EventLoop {
  public:
    virtual ~EventLoop() = default;
    // Lets the window system run once: hands every pending event to the window it belongs to,
    // then gives each window its turn to draw and act on what arrived; returns after that.
    virtual void DoEvents() = 0;
    // Sleeps until the tick counter reaches `tick`; returns at once when it already has.
    virtual void WaitUntilTick(int32_t tick) = 0;
    // Sleeps until the tick counter reaches `tick` or `socket` has a datagram to read, whichever
    // comes first; true when the socket has one. Without a socket to watch, the plain wait.
    virtual bool WaitUntilTickOrReadable(int32_t tick, int32_t socket) {
        (void)socket;
        WaitUntilTick(tick);
        return false;
    }
};

// One window's own calls: cursor and window state.
class WindowSystem {
  public:
    virtual ~WindowSystem() = default;
    // Adds one to (true) or takes one from (false) the cursor display count.
    virtual void ShowCursor(bool show) = 0;
    // True while the game window is minimised.
    virtual bool IsMinimised() = 0;
    // Makes the game window visible.
    virtual void ShowWindow() = 0;
    // False while nobody can see what the game window shows (no display behind it, or the
    // window hidden): drawing a frame then only costs time.
    virtual bool CanBeSeen() { return true; }
};

// Where the window system delivers the game window's keys and its close.
class InputSink {
  public:
    virtual ~InputSink() = default;
    // A key went down (also repeated while held); `key` is a virtual-key code.
    virtual void OnKeyDown(int key) = 0;
    // A key went up.
    virtual void OnKeyUp(int key) = 0;
    // A character was typed, as one byte of the Windows-1252 code page.
    virtual void OnCharacter(uint8_t character) = 0;
    // The window's close box, or a request to end the program (SIGINT, SIGTERM).
    virtual void OnClose() = 0;
};

// Everything the game reaches outside itself, handed to it at start-up.
struct Services {
    TickCounter& clock;
    RandomSource& random;
    ToneOutput& tone;
    MessageBoxes& boxes;
    EventLoop& events;
    WindowSystem& window;
};

}  // namespace voidrun
