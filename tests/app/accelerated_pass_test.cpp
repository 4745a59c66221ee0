// The frame loop with the real accelerated engine on SDL's software renderer: a lost renderer
// stops drawing but not the game, and a frame that cannot be drawn ends the game with a message.
#include <gtest/gtest.h>

#include "app/game_window.h"
#include "base/tick.h"
#include "platform/accelerated_engine.h"
#include "scripted_services.h"
#include "sprite_renderer.h"

namespace voidrun {
namespace {

using testing::Near;
using testing::Rgb;
using testing::ScriptedGame;
using testing::SoftwareStage;
using testing::SpriteFolder;

constexpr Rgb kUntouched{1, 2, 3};

// An engine whose texture comes out wrong on purpose: the next `failures` times it cannot be
// made, and with `elsewhere` set it belongs to another renderer, so that no frame can be drawn.
class TroubledEngine : public AcceleratedEngine {
  public:
    using AcceleratedEngine::AcceleratedEngine;
    int failures = 0;
    SDL_Renderer* elsewhere = nullptr;

  protected:
    SDL_Texture* MakeAtlas(int width, int height) override {
        if (failures > 0) {
            --failures;
            SDL_SetError("out of texture memory");
            return nullptr;
        }
        if (elsewhere == nullptr) return AcceleratedEngine::MakeAtlas(width, height);
        return SDL_CreateTexture(elsewhere, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                 width, height);
    }
};

// A hosting game drawn by the accelerated engine, its loop sleeping on the scripted clock.
struct AcceleratedLoop : ScriptedGame {
    SpriteFolder folder;
    SoftwareStage stage;
    TroubledEngine engine{folder.Path().string()};
    GameWindow game{ctx, engine};
    int passes = 0;
    std::function<void(int)> afterPass;  // runs after each pass with its number, from 1

    AcceleratedLoop() {
        session.UseDirectX = kTrue;
        game.gamePort = 0;
        window.onWait = [this](int32_t tick) { clock.now = tick; };
        game.afterPass = [this](const GameState&) {
            ++passes;
            if (afterPass) afterPass(passes);
        };
    }
    bool Start() {
        return folder.Ok() && stage.Renderer() != nullptr &&
               engine.InitDirectX(800, 600, stage.Renderer()) == 0 && engine.LoadTextures();
    }
    PlayerRecord& Own() { return state.Players[0]; }
};

// The game runs on while the renderer is lost: the hit that comes then flashes and sounds in its
// own pass, and the expired bullet goes, though no frame is drawn.
TEST(AcceleratedLoop, WhileTheRendererIsLostNothingIsDrawnAndTheGameRunsOn) {
    AcceleratedLoop loop;
    ASSERT_TRUE(loop.Start()) << loop.engine.LastError();
    struct Seen {
        bool deviceLost;
        int16_t hitFlash;
        std::size_t tones;
        int bullets;
        Rgb corner;
        float speed;
    };
    std::vector<Seen> seen;
    loop.afterPass = [&](int pass) {
        seen.push_back({loop.engine.DeviceLost(), loop.Own().HitFlash, loop.tone.tones.size(),
                        loop.state.BulletCount(), loop.stage.At(0, 0), loop.Own().Speed});
        if (pass == 1) {
            // The renderer is reset and its first two attempts to get the textures back fail.
            // Meanwhile a still bullet of player 3 sits on the own ship, and an expired one
            // far from it.
            loop.Own().Controls = CtlThrust;
            const int32_t later = TickAfter(loop.clock.now, 3000);
            loop.state.Bullets.push_back(BulletRecord{loop.Own().X, loop.Own().Y, 0, 0, later, 3});
            loop.state.Bullets.push_back(
                BulletRecord{loop.Own().X + 200, loop.Own().Y, 0, 0, loop.clock.now - 1, 3});
            loop.engine.failures = 2;
            SDL_Event reset{};
            reset.type = SDL_RENDER_DEVICE_RESET;
            SDL_PushEvent(&reset);
            loop.stage.Paint(kUntouched);
        }
        if (pass == 4) loop.game.OnClose();
    };

    EXPECT_EQ(loop.game.Form_Load(), kExitClosed);

    ASSERT_EQ(seen.size(), 4u);
    for (const int pass : {1, 2}) {  // passes 2 and 3: lost
        EXPECT_TRUE(seen[pass].deviceLost) << pass + 1;
        EXPECT_EQ(seen[pass].bullets, 0) << "both bullets gone; pass " << pass + 1;
        EXPECT_EQ(seen[pass].corner, kUntouched) << "nothing drawn; pass " << pass + 1;
    }
    // Pass 2: the hit flashes and its tone starts; pass 3: the flash is over.
    EXPECT_EQ(seen[1].hitFlash, kTrue);
    ASSERT_EQ(seen[1].tones, 1u);
    EXPECT_EQ(loop.tone.tones[0].frequency, 600);
    EXPECT_EQ(loop.tone.tones[0].milliseconds, 5);
    EXPECT_EQ(seen[2].hitFlash, kFalse);
    EXPECT_EQ(seen[2].tones, 1u);
    EXPECT_GT(seen[2].speed, seen[1].speed) << "the ship flies on while nothing is drawn";
    // Pass 4: back, and drawn.
    EXPECT_FALSE(seen[3].deviceLost);
    EXPECT_TRUE(Near(seen[3].corner, Rgb{0, 0, 0}));
}

TEST(AcceleratedLoop, AFrameThatCannotBeDrawnEndsTheGameWithAMessage) {
    AcceleratedLoop loop;
    SoftwareStage other;
    loop.engine.elsewhere = other.Renderer();
    ASSERT_TRUE(loop.Start()) << loop.engine.LastError();

    EXPECT_EQ(loop.game.Form_Load(), kExitDrawingFailed);

    EXPECT_EQ(loop.passes, 1);
    ASSERT_EQ(loop.boxes.boxes.size(), 1u);
    EXPECT_EQ(loop.boxes.boxes[0].title, "Voidrun");
    EXPECT_NE(loop.boxes.boxes[0].text.find("could not be drawn"), std::string::npos)
        << loop.boxes.boxes[0].text;
    EXPECT_EQ(loop.state.Running, kFalse);
}

}  // namespace
}  // namespace voidrun
