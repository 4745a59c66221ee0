// The event loop under the dummy video driver: events reach the window they name, quit the newest.
#include "platform/sdl_event_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace voidrun {
namespace {

// Writes down what it was given, as "name:what".
class RecordingTarget : public SdlEventTarget {
  public:
    RecordingTarget(std::string name, std::vector<std::string>& log)
        : name_(std::move(name)), log_(log) {}
    void OnSdlEvent(const SDL_Event& event) override {
        log_.push_back(name_ + (event.type == SDL_KEYDOWN ? ":key" : ":other"));
    }
    void OnQuitRequest() override { log_.push_back(name_ + ":quit"); }
    void AfterEvents() override { log_.push_back(name_ + ":turn"); }

  private:
    std::string name_;
    std::vector<std::string>& log_;
};

class EventLoopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
        first_ = SDL_CreateWindow("first", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
        second_ = SDL_CreateWindow("second", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
        ASSERT_NE(first_, nullptr);
        ASSERT_NE(second_, nullptr);
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        SDL_DestroyWindow(first_);
        SDL_DestroyWindow(second_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
    static void PushKey(SDL_Window* window) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.windowID = SDL_GetWindowID(window);
        event.key.keysym.sym = SDLK_UP;
        SDL_PushEvent(&event);
    }
    static void PushQuit() {
        SDL_Event event{};
        event.type = SDL_QUIT;
        SDL_PushEvent(&event);
    }

    SDL_Window* first_ = nullptr;
    SDL_Window* second_ = nullptr;
};

TEST_F(EventLoopTest, EachEventReachesItsWindowAndEveryWindowGetsATurnAfterwards) {
    std::vector<std::string> log;
    RecordingTarget a("a", log), b("b", log);
    SdlEventLoop loop;
    loop.Attach(first_, &a);
    loop.Attach(second_, &b);
    PushKey(second_);
    PushKey(first_);
    loop.DoEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"b:key", "a:key", "a:turn", "b:turn"}));
}

TEST_F(EventLoopTest, QuitGoesToTheNewestWindowOnly) {
    std::vector<std::string> log;
    RecordingTarget lobby("lobby", log), game("game", log);
    SdlEventLoop loop;
    loop.Attach(first_, &lobby);
    loop.Attach(second_, &game);
    PushQuit();
    loop.DoEvents();
    loop.Detach(second_);
    PushQuit();
    loop.DoEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"game:quit", "lobby:turn", "game:turn", "lobby:quit",
                                             "lobby:turn"}));
}

// A window's turn may wait and let the window system run again, or end another window.
TEST_F(EventLoopTest, ATurnMayRunTheLoopAgainAndDetachAWindow) {
    std::vector<std::string> log;
    SdlEventLoop loop;
    RecordingTarget b("b", log);
    class Nesting : public RecordingTarget {
      public:
        Nesting(std::vector<std::string>& log, SdlEventLoop& loop, SDL_Window* other)
            : RecordingTarget("a", log), loop_(loop), other_(other) {}
        void AfterEvents() override {
            RecordingTarget::AfterEvents();
            if (nested_++ == 0) {
                loop_.DoEvents();
                loop_.Detach(other_);
            }
        }

      private:
        SdlEventLoop& loop_;
        SDL_Window* other_;
        int nested_ = 0;
    } a(log, loop, second_);
    loop.Attach(first_, &a);
    loop.Attach(second_, &b);
    loop.DoEvents();
    // The inner DoEvents gives both windows their turn; "b" is gone before the outer one reaches
    // it.
    EXPECT_EQ(log, (std::vector<std::string>{"a:turn", "a:turn", "b:turn"}));
}

TEST_F(EventLoopTest, AQuitRequestIsKnownWhileQueuedAndOnceRouted) {
    // A game that ended while a quit was pending hands the lobby the decision to end.
    SdlEventLoop loop;
    EXPECT_FALSE(loop.QuitRequested());
    PushQuit();
    EXPECT_TRUE(loop.QuitRequested());
    loop.DoEvents();  // no window attached: routed to nobody, still known
    EXPECT_TRUE(loop.QuitRequested());
    EXPECT_FALSE(SDL_HasEvent(SDL_QUIT));
}

}  // namespace
}  // namespace voidrun
