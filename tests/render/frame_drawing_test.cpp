// The order of one drawn frame.
#include "render/frame_drawing.h"

#include <gtest/gtest.h>

#include "game/tables.h"
#include "recording_drawing.h"
#include "scripted_services.h"

namespace voidrun {
namespace {

using testing::DrawCall;
using testing::DrawKind;
using testing::RecordingDrawing;
using testing::ScriptedGame;

// Sets up a game in which each drawing step has something to show, draws one frame into a recorder
// and compares the positions of the recorded calls. Each step is recognised by the first call that
// only it should make at that point: the ellipse for the bullet, the line for the ship, whole
// texts for the label, chat line, feed and rate. The player is not flashing from a hit, so no ring
// competes with the bullet's ellipse.
TEST(DrawFrame, ClearsThenDrawsBulletsShipsScoreboardFeedAndRateThenShows) {
    ScriptedGame game;
    AddPlayer(game.state, game.clock.now);
    game.state.Players[0].Name = HoldName("Bob");
    game.state.Players[0].X = 100;
    game.state.Players[0].Y = 100;
    game.state.Bullets.push_back(BulletRecord{300, 300, 5, 0, game.clock.now, 0});
    AddMessage(game.state, "Bob joined", game.clock.now);
    game.state.ChatMode = kTrue;
    game.state.ChatText = "hi";
    RecordingDrawing draw;

    DrawFrame(game.state, draw);

    // Where each step's first call sits in the frame.
    auto firstIndex = [&](auto matches) {
        for (std::size_t i = 0; i < draw.calls.size(); ++i) {
            if (matches(draw.calls[i])) return static_cast<int>(i);
        }
        // A step that was not drawn gives -1. The bullet must be above 0 and each later step above
        // the one before it, so a missing step fails its comparison too.
        return -1;
    };
    const int bullet = firstIndex([](const DrawCall& c) { return c.kind == DrawKind::Ellipse; });
    const int ship = firstIndex([](const DrawCall& c) { return c.kind == DrawKind::Line; });
    const int label = firstIndex([](const DrawCall& c) { return c.text == "Bob"; });
    const int status =
        firstIndex([](const DrawCall& c) { return c.kind == DrawKind::Text && c.b == 5; });
    const int chat = firstIndex([](const DrawCall& c) { return c.text == "hi_"; });
    const int feed = firstIndex([](const DrawCall& c) { return c.text == "Bob joined"; });
    const int rate = firstIndex([](const DrawCall& c) { return c.text == "FPS: 0"; });

    ASSERT_FALSE(draw.calls.empty());
    EXPECT_EQ(draw.calls.front().kind, DrawKind::BeginFrame);
    EXPECT_EQ(draw.calls.back().kind, DrawKind::EndFrame);
    EXPECT_EQ(draw.Of(DrawKind::BeginFrame).size(), 1u);
    EXPECT_EQ(draw.Of(DrawKind::EndFrame).size(), 1u);
    EXPECT_GT(bullet, 0);
    EXPECT_LT(bullet, ship);
    EXPECT_LT(ship, label);
    EXPECT_LT(label, status);
    EXPECT_LT(status, chat);
    EXPECT_LT(chat, feed);
    EXPECT_LT(feed, rate);
    // EndFrame takes the last index, size - 1, so the rate at size - 2 is the final thing drawn.
    EXPECT_EQ(rate, static_cast<int>(draw.calls.size()) - 2);
}

}  // namespace
}  // namespace voidrun
