// The frame loop with a scripted clock: pass spacing, frame-rate count, drawing, unload.
#include "app/game_window.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

#include "base/tick.h"
#include "game/frame_rate.h"
#include "game/keyboard.h"
#include "game/tables.h"
#include "net/socket_layer.h"
#include "scripted_services.h"

namespace voidrun {
namespace {

using testing::ScriptedGame;

// Counts frames; draws nothing.
class CountingDraw : public DrawingOperations {
  public:
    int begun = 0;
    int ended = 0;
    bool IsClassic() const override { return true; }
    void BeginFrame() override { ++begun; }
    void DrawTextAt(const std::string&, int16_t, int16_t, uint32_t) override {}
    float MeasureText(const std::string& text) override {
        return 7.0f * static_cast<float>(text.size());
    }
    void SetDrawColour(uint32_t) override {}
    void DrawLine(int32_t, int32_t, int32_t, int32_t) override {}
    void DrawEllipse(int32_t, int32_t, int32_t, int32_t) override {}
    void EndFrame() override { ++ended; }
};

// A hosting game whose loop sleeps by moving the scripted clock to the wake-up tick.
struct Loop : ScriptedGame {
    CountingDraw draw;
    GameWindow window{ctx, draw};
    std::vector<int32_t> passTicks;
    std::vector<int32_t> waits;  // how far ahead each sleep was asked to end
    Loop() {
        window.gamePort = 0;  // a free port of the system's choice: never the real game port
        ScriptedGame::window.onWait = [this](int32_t tick) {
            waits.push_back(TicksSince(tick, clock.now));
            clock.now = tick;
        };
        window.afterPass = [this](const GameState& s) { passTicks.push_back(s.LastPassTick); };
    }
    // Runs the loop until `passes` passes have run, then closes the window.
    int RunPasses(size_t passes) {
        ScriptedGame::window.onDoEvents = [this, passes] {
            if (passTicks.size() >= passes) window.OnClose();
        };
        return window.Form_Load();
    }
};

TEST(FrameLoop, PassesAreTenMillisecondsApartAndEachDraws) {
    Loop loop;
    EXPECT_EQ(loop.RunPasses(50), kExitClosed);
    ASSERT_EQ(loop.passTicks.size(), 50u);
    for (size_t i = 1; i < loop.passTicks.size(); ++i) {
        EXPECT_EQ(loop.passTicks[i] - loop.passTicks[i - 1], 10);
    }
    EXPECT_EQ(loop.draw.begun, 50);
    EXPECT_EQ(loop.draw.ended, 50);
    EXPECT_EQ(loop.ScriptedGame::window.shown, 1);
    EXPECT_EQ(loop.state.Running, kFalse);
    EXPECT_EQ(loop.state.Players[0].KilledBy, 0) << "no kill pending at the start";
}

TEST(FrameLoop, FirstPassAndFirstVolleyComeAtOnceAndNoSleepIsLongerThanAPass) {
    Loop loop;
    const int32_t start = loop.clock.now;
    std::vector<int> bullets;
    std::vector<int16_t> rates;
    loop.window.afterPass = [&](const GameState& s) {
        loop.passTicks.push_back(s.LastPassTick);
        bullets.push_back(s.BulletCount());
        rates.push_back(s.FramesPerSecond);
    };
    // Ctrl held from the first DoEvents on, which follows the first pass.
    loop.ScriptedGame::window.onDoEvents = [&] {
        if (loop.passTicks.size() == 1) loop.window.OnKeyDown(kKeyCtrl);
        if (loop.passTicks.size() >= 120) loop.window.OnClose();
    };
    loop.window.Form_Load();
    ASSERT_EQ(loop.passTicks.size(), 120u);
    EXPECT_EQ(loop.passTicks[0], start) << "the first pass runs at once";
    EXPECT_EQ(rates[0], 1) << "the first pass closes the first counting window";
    EXPECT_EQ(rates[99], 1);
    EXPECT_EQ(rates[100], 100) << "one second after the first pass";
    EXPECT_EQ(bullets[0], 0);
    EXPECT_EQ(bullets[1], 3) << "the first volley goes with the first pass that holds Ctrl";
    EXPECT_EQ(bullets[5], 3);
    EXPECT_EQ(bullets[6], 6) << "then one every 50 ms";
    EXPECT_FALSE(loop.waits.empty());
    for (const int32_t wait : loop.waits) {
        EXPECT_GE(wait, 0);
        EXPECT_LE(wait, kMsPerFrame);
    }
}

TEST(FrameLoop, CounterThatSteppedBackStillGetsAPassAndShortSleeps) {
    Loop loop;
    loop.ScriptedGame::window.onDoEvents = [&loop] {
        // After the first pass the stored pass tick lies a day ahead of the counter.
        if (loop.passTicks.size() == 1 && loop.state.LastPassTick == loop.passTicks[0]) {
            loop.state.LastPassTick = TickAfter(loop.clock.now, 86400000);
        }
        if (loop.passTicks.size() >= 3) loop.window.OnClose();
    };
    loop.window.Form_Load();
    EXPECT_EQ(loop.passTicks.size(), 3u);
    for (const int32_t wait : loop.waits) EXPECT_LE(wait, kMsPerFrame);
}

// Time runs for every table whether or not a frame is drawn: bullets and feed lines expire on
// time while the minimised Classic window draws nothing.
TEST(FrameLoop, MinimisedClassicWindowSimulatesAndExpiresWithoutDrawing) {
    Loop loop;
    loop.ScriptedGame::window.minimised = true;
    loop.state.AutoPilot = kTrue;
    AddMessage(loop.state, "early", loop.clock.now);
    AddMessage(loop.state, "late", TickAfter(loop.clock.now, 10000));
    loop.RunPasses(1600);  // sixteen seconds of flying and firing
    EXPECT_EQ(loop.draw.begun, 0);
    EXPECT_GT(loop.state.Players[0].Speed, 0);
    // A volley every 50 ms, three bullets each, for the last 3000 ms: no older bullet is left.
    EXPECT_GT(loop.state.BulletCount(), 0);
    EXPECT_LE(loop.state.BulletCount(), 3 * 61);
    for (const BulletRecord& bullet : loop.state.Bullets) {
        EXPECT_GE(TicksSince(bullet.Expires, loop.passTicks.back()), 0) << "an expired bullet";
    }
    ASSERT_EQ(loop.state.MessageCount(), 1) << "the first line is past its 15000 ms";
    EXPECT_EQ(loop.state.MessageLines[0].Text, "late");
}

// Nobody can see the window (no display, or hidden): the passes run, no frame is drawn.
TEST(FrameLoop, AWindowNobodyCanSeeRunsItsPassesWithoutDrawing) {
    Loop loop;
    loop.ScriptedGame::window.seen = false;
    loop.state.AutoPilot = kTrue;
    loop.RunPasses(100);
    EXPECT_EQ(loop.passTicks.size(), 100u);
    EXPECT_EQ(loop.draw.begun, 0);
    EXPECT_GT(loop.state.BulletCount(), 0);
    EXPECT_EQ(loop.state.FramesPerSecond, 1);  // the passes are counted as ever
}

// Between passes a host waits on its socket: a ping that arrives then is answered at once, not
// at the next pass.
TEST(FrameLoop, AHostAnswersAPingBetweenPassesAsItArrives) {
    Loop loop;
    const int lobby = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(lobby, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(lobby, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    bool pinged = false;
    size_t passesAtPing = 0;
    std::optional<size_t> passesAtReply;
    loop.ScriptedGame::window.onWaitForSocket = [&](int32_t tick, int32_t gameSocket) {
        // Back to waiting after the datagram: the reply must be out already.
        pollfd replied{lobby, POLLIN, 0};
        if (pinged && !passesAtReply && poll(&replied, 1, 0) == 1) {
            passesAtReply = loop.passTicks.size();
        }
        if (!pinged && loop.passTicks.size() == 3) {
            pinged = true;
            passesAtPing = loop.passTicks.size();
            sockaddr_in game{};
            game.sin_family = AF_INET;
            game.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            game.sin_port = LocalAddress(gameSocket).Port;
            sendto(lobby, "P", 1, 0, reinterpret_cast<sockaddr*>(&game), sizeof game);
            // The wait ends when the datagram is there; the clock stays where it is.
            pollfd entry{gameSocket, POLLIN, 0};
            return poll(&entry, 1, 5000) == 1;
        }
        loop.clock.now = tick;
        return false;
    };
    loop.ScriptedGame::window.onDoEvents = [&] {
        if (passesAtReply || loop.passTicks.size() >= 10) loop.window.OnClose();
    };
    loop.window.Form_Load();
    ASSERT_TRUE(passesAtReply) << "no reply to the ping";
    EXPECT_EQ(*passesAtReply, passesAtPing);
    char reply[64] = {};
    ASSERT_GT(recv(lobby, reply, sizeof reply, 0), 0);
    EXPECT_EQ(reply[0], 'V');
    close(lobby);
}

TEST(FrameLoop, EscEndsTheLoopWithExitZero) {
    Loop loop;
    loop.ScriptedGame::window.onDoEvents = [&loop] {
        if (loop.passTicks.size() == 3) loop.window.OnKeyDown(kKeyEsc);
    };
    EXPECT_EQ(loop.window.Form_Load(), kExitClosed);
    EXPECT_EQ(loop.passTicks.size(), 3u);
    EXPECT_EQ(loop.ScriptedGame::window.cursorCount, 1);
}

// The network's failures reach the player as the game window's boxes, before the join's end is
// reported and before any pass.
TEST(FrameLoop, AGamePortHeldByAnotherSocketShowsTheBindBoxAndEndsTheStart) {
    const int holder = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    ASSERT_EQ(bind(holder, reinterpret_cast<const sockaddr*>(&any), sizeof any), 0);
    const uint16_t port = ntohs(LocalAddress(holder).Port);

    Loop loop;
    loop.window.gamePort = port;
    EXPECT_EQ(loop.window.Form_Load(), kExitCouldNotStart);
    close(holder);
    EXPECT_TRUE(loop.passTicks.empty());
    ASSERT_EQ(loop.boxes.boxes.size(), 1u);
    EXPECT_EQ(loop.boxes.boxes[0].title, "Socket Bind Error");
    EXPECT_EQ(loop.boxes.boxes[0].text, "Unable to bind socket on port " + std::to_string(port) +
                                            ".  Clear the port, change ports, or reboot!");
    EXPECT_EQ(loop.boxes.boxes[0].icon, MessageIcon::Critical);
}

TEST(FrameLoop, AJoinThatFailsShowsItsBoxBeforeTheJoinsEndIsReported) {
    struct Case {
        const char* hostAddress;
        const char* title;
        const char* text;
    };
    const Case cases[] = {
        {"host.example", "Unable To Resolve IP", "Unable to resolve IP address from host.example."},
        // Nobody answers on the discard port of this machine: the join gives up after 5 s.
        {"127.0.0.1", "Unable to Connect",
         "Unable to connect to server.  Try again later, or use another server."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hostAddress);
        Loop loop;
        loop.session.HostAddress = c.hostAddress;
        loop.window.gamePort = 9;
        std::size_t boxesAtJoinEnd = 0;
        loop.window.afterJoin = [&] { boxesAtJoinEnd = loop.boxes.boxes.size(); };
        EXPECT_EQ(loop.window.Form_Load(), kExitCouldNotStart);
        EXPECT_TRUE(loop.passTicks.empty());
        ASSERT_EQ(loop.boxes.boxes.size(), 1u);
        EXPECT_EQ(boxesAtJoinEnd, 1u);
        EXPECT_EQ(loop.boxes.boxes[0].title, c.title);
        EXPECT_EQ(loop.boxes.boxes[0].text, c.text);
        EXPECT_EQ(loop.boxes.boxes[0].icon, MessageIcon::Critical);
    }
}

TEST(FrameRate, FirstSecondShowsOneThenTheCount) {
    ScriptedGame g;
    CountFPS(g.ctx);  // the first pass closes the first counting window
    EXPECT_EQ(g.state.FramesPerSecond, 1);
    for (int i = 0; i < 99; ++i) {
        g.clock.Advance(10);
        CountFPS(g.ctx);
        EXPECT_EQ(g.state.FramesPerSecond, 1);
    }
    g.clock.Advance(10);  // 1000 ms after the window began
    CountFPS(g.ctx);
    EXPECT_EQ(g.state.FramesPerSecond, 100);
}

TEST(FrameRate, CountsAcrossTheTickCounterWrap) {
    ScriptedGame g;
    g.clock.now = INT32_MAX - 500;
    g.state.FpsWindowStart = g.clock.now;
    for (int i = 0; i < 100; ++i) {
        g.clock.Advance(10);
        CountFPS(g.ctx);
    }
    EXPECT_EQ(g.state.FramesPerSecond, 100);
    EXPECT_LT(g.clock.now, 0);
}

TEST(FrameLoop, KeepsPacingWhenTheCounterWraps) {
    Loop loop;
    loop.clock.now = -5;  // 0xFFFFFFFB: the unsigned counter wraps to 0 in 5 ms
    loop.state.LastPassTick = -20;
    loop.RunPasses(5);
    ASSERT_EQ(loop.passTicks.size(), 5u);
    EXPECT_EQ(loop.passTicks[0], -5);
    EXPECT_EQ(loop.passTicks[1], 5);
    EXPECT_EQ(loop.passTicks[4], 35);
}

}  // namespace
}  // namespace voidrun
