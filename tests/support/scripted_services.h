// Scripted stand-ins for the platform services: a settable clock, recorded tones and boxes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "base/services.h"
#include "game/game_state.h"

namespace voidrun::testing {

// Where every scripted clock starts: 100000 unless VOIDRUN_TEST_TICK_START names another tick,
// so the same tests run in both halves of the counter's range and just before its wraps.
inline int32_t ScriptedClockStart() {
    const char* start = std::getenv("VOIDRUN_TEST_TICK_START");
    return start != nullptr ? static_cast<int32_t>(std::strtoll(start, nullptr, 10)) : 100000;
}

// A tick counter that only moves when the test says so.
class ScriptedClock : public TickCounter {
  public:
    int32_t now = ScriptedClockStart();
    int32_t GetTickCount() override { return now; }
    void Advance(int32_t ms) { now = static_cast<int32_t>(static_cast<uint32_t>(now) + ms); }
};

// Hands out queued numbers, then `fallback`; counts reseeds.
class ScriptedRandom : public RandomSource {
  public:
    std::deque<double> queued;
    double fallback = 0.5;
    int reseeds = 0;
    double Rnd() override {
        if (queued.empty()) return fallback;
        const double r = queued.front();
        queued.pop_front();
        return r;
    }
    void Randomize() override { ++reseeds; }
};

struct RecordedTone {
    int frequency;
    int milliseconds;
};

// Records every tone; optionally advances a clock by the tone's length.
class RecordingTone : public ToneOutput {
  public:
    std::vector<RecordedTone> tones;
    ScriptedClock* clock = nullptr;
    void Beep(int frequency, int milliseconds) override {
        tones.push_back({frequency, milliseconds});
        if (clock) clock->Advance(milliseconds);
    }
};

struct RecordedBox {
    std::string title;
    std::string text;
    MessageIcon icon;
};

// Records every message box instead of showing it.
class RecordingBoxes : public MessageBoxes {
  public:
    std::vector<RecordedBox> boxes;
    void ShowMessage(const std::string& title, const std::string& text, MessageIcon icon) override {
        boxes.push_back({title, text, icon});
    }
};

// Counts DoEvents calls and runs an optional hook in each, as key events would arrive there;
// stands for both the event loop and the game window.
class ScriptedWindow : public EventLoop, public WindowSystem {
  public:
    int doEventsCalls = 0;
    int cursorCount = 0;
    bool minimised = false;
    std::function<void()> onDoEvents;
    void DoEvents() override {
        ++doEventsCalls;
        if (onDoEvents) onDoEvents();
    }
    void ShowCursor(bool show) override { cursorCount += show ? 1 : -1; }
    bool IsMinimised() override { return minimised; }
    int shown = 0;
    std::function<void(int32_t)> onWait;
    void WaitUntilTick(int32_t tick) override {
        if (onWait) onWait(tick);
    }
    void ShowWindow() override { ++shown; }
    bool seen = true;
    bool CanBeSeen() override { return seen; }
    // Stands for the wait on the host's socket; without it, the plain wait and no datagram.
    std::function<bool(int32_t, int32_t)> onWaitForSocket;
    bool WaitUntilTickOrReadable(int32_t tick, int32_t socket) override {
        if (onWaitForSocket) return onWaitForSocket(tick, socket);
        WaitUntilTick(tick);
        return false;
    }
};

// A complete scripted game: state, session and services wired into one context.
struct ScriptedGame {
    ScriptedClock clock;
    ScriptedRandom random;
    RecordingTone tone;
    RecordingBoxes boxes;
    ScriptedWindow window;
    Services services{clock, random, tone, boxes, window, window};
    GameState state;
    SessionSettings session;
    GameContext ctx{state, session, services};

    ScriptedGame() {
        session.PlayerName = "Ace";
        StartClocks(state, clock.now);
    }
    // Milliseconds `ms` after the clock's start, however far it has moved since.
    int32_t At(int32_t ms) const { return static_cast<int32_t>(static_cast<uint32_t>(start) + ms); }
    const int32_t start = clock.now;
};

}  // namespace voidrun::testing
