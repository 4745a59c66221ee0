// The accelerated engine's pixels on SDL's software renderer: sprite corners, the white key, the
// tints, the bullets' images, glyph-only texts in their box, loading failures and device resets.
#include "platform/accelerated_engine.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "game/tables.h"
#include "render/field_placement.h"
#include "render/hud.h"
#include "render/ship_drawing.h"
#include "scripted_services.h"
#include "sprite_renderer.h"

namespace voidrun {
namespace {

using testing::kBlack;
using testing::kHostBulletColour;
using testing::kOtherBulletColour;
using testing::kShipColour;
using testing::Near;
using testing::Rgb;
using testing::ScriptedGame;
using testing::SoftwareStage;
using testing::SpriteFolder;

// An engine whose texture cannot be made the next `failures` times, as a renderer out of memory.
class FlakyEngine : public AcceleratedEngine {
  public:
    using AcceleratedEngine::AcceleratedEngine;
    // How many more calls of MakeAtlas are to fail; each failing call takes one off.
    int failures = 0;

  protected:
    // Fails the way SDL does, with a null texture and an error text set, and hands over to the
    // real engine once the count is used up.
    SDL_Texture* MakeAtlas(int width, int height) override {
        if (failures > 0) {
            --failures;
            SDL_SetError("out of texture memory");
            return nullptr;
        }
        return AcceleratedEngine::MakeAtlas(width, height);
    }
};

// A plain two-argument function that EXPECT_PRED2 can take; on a mismatch that macro prints both
// values.
bool SameColour(Rgb a, Rgb b) {
    return Near(a, b);
}

struct EngineTest : ::testing::Test {
    SpriteFolder folder;
    SoftwareStage stage;
    ScriptedGame game;
    FlakyEngine engine{folder.Path().string()};

    void SetUp() override {
        ASSERT_TRUE(folder.Ok());
        ASSERT_NE(stage.Renderer(), nullptr) << SDL_GetError();
        // The renderer has to be handed over before the textures are loaded. A failure at either
        // step ends the test with the engine's own error text.
        ASSERT_EQ(engine.InitDirectX(800, 600, stage.Renderer()), 0) << engine.LastError();
        ASSERT_TRUE(engine.LoadTextures()) << engine.LastError();
    }
    // Builds a quad from centre, radius, angle and tint and draws it at once, so it belongs
    // between BeginFrame and EndFrame.
    void Sprite(SpriteTexture texture, float x, float y, float r, float a, uint32_t tint) {
        QuadVertices quad;
        BuildQuad(quad, x, y, r, a, tint);
        engine.DrawQuad(texture, quad);
    }
    // Whether any pixel of the box from (left, top), `width` x `height`, passes `test`.
    template <typename Test>
    bool AnyIn(int left, int top, int width, int height, Test test) const {
        // The right and bottom edges are excluded: a box from x 725 with width 15 covers 725 to
        // 739.
        for (int y = top; y < top + height; ++y) {
            for (int x = left; x < left + width; ++x) {
                if (test(stage.At(x, y))) return true;
            }
        }
        return false;
    }
};

TEST_F(EngineTest, UprightShipCoversTheSquareBetweenItsCorners) {
    engine.BeginFrame();
    // The radius runs from the centre to a corner, not to a side: 16 / sqrt(2) is 11.31, which
    // puts the corners at 100 - 11.31 = 88.69 and 100 + 11.31 = 111.31.
    Sprite(SpriteTexture::TexShip3, 100, 100, 16, 0, kSpriteUntinted);
    engine.EndFrame();
    ASSERT_EQ(engine.DrawingFailure(), "");
    // Corners at 88.69 and 111.31: pixels 89 to 109 lie inside under any rasterizer's rule for
    // edge pixels, 87 and 112 outside.
    for (const auto& [x, y] : {std::pair{89, 89}, {109, 89}, {89, 109}, {109, 109}, {100, 100}}) {
        EXPECT_PRED2(SameColour, stage.At(x, y), kShipColour) << x << "," << y;
    }
    for (const auto& [x, y] : {std::pair{87, 100}, {112, 100}, {100, 87}, {100, 112}}) {
        EXPECT_PRED2(SameColour, stage.At(x, y), kBlack) << x << "," << y;
    }
}

TEST_F(EngineTest, KeyedOutTexelsAreNotDrawn) {
    engine.BeginFrame();
    Sprite(SpriteTexture::TexShip, 100, 100, 16, 0, kSpriteUntinted);
    engine.EndFrame();
    // The image's white 8 x 8 corner covers about 5.7 x 5.7 pixels from (88.69, 88.69).
    EXPECT_PRED2(SameColour, stage.At(90, 90), kBlack);
    // The keyed corner ends at about 88.69 + 5.66 = 94.35, so 92 is still inside it on both axes,
    // and the cleared background shows through.
    EXPECT_PRED2(SameColour, stage.At(92, 92), kBlack);
    // These two points lie past 94.35 on one axis only, so they show that the key removes just the
    // corner and not a whole row or column.
    EXPECT_PRED2(SameColour, stage.At(97, 90), kShipColour);
    EXPECT_PRED2(SameColour, stage.At(90, 97), kShipColour);
}

TEST_F(EngineTest, OwnShipIsTintedCyanAndAnyOtherDrawnAsItIs) {
    game.state.MyId = 0;
    // Id 0 matches MyId and is the own ship; id 5 stands for any other. They are 200 pixels apart,
    // so neither covers the other's sample points.
    for (const auto& [id, x] : {std::pair<int16_t, float>{0, 100}, {5, 300}}) {
        const int index = AddPlayer(game.state, game.clock.now);
        game.state.Players[index].Id = id;
        game.state.Players[index].X = x;
        game.state.Players[index].Y = 100;
    }
    engine.BeginFrame();
    DrawShips(game.state, engine);
    engine.EndFrame();
    // The point is 6 pixels right of and below the centre, away from the white corner. The tint
    // takes red to 0 and leaves green and blue as they are in the image.
    EXPECT_PRED2(SameColour, stage.At(106, 106), (Rgb{0, kShipColour.g, kShipColour.b}))
        << "red removed";
    EXPECT_PRED2(SameColour, stage.At(306, 106), kShipColour);
    // 292 is 300 - 8, the same place on this ship as 92 is on the own one. The colour found there
    // therefore tells the two images apart.
    EXPECT_PRED2(SameColour, stage.At(292, 92), kShipColour)
        << "the other ship's image has no white corner";
    EXPECT_PRED2(SameColour, stage.At(92, 92), kBlack) << "the own ship's image has";
}

TEST_F(EngineTest, TheHostsBulletsHaveTheirOwnImage) {
    game.state.Bullets.push_back(BulletRecord{100, 300, 5, 0, game.clock.now, 0});
    game.state.Bullets.push_back(BulletRecord{200, 300, 5, 1, game.clock.now, 2});
    engine.BeginFrame();
    DrawBullets(game.state, engine);
    engine.EndFrame();
    EXPECT_PRED2(SameColour, stage.At(100, 300), kHostBulletColour);
    EXPECT_PRED2(SameColour, stage.At(200, 300), kOtherBulletColour);
    // Midway between the two bullets nothing is drawn, so the colours above come from the bullets
    // themselves.
    EXPECT_PRED2(SameColour, stage.At(150, 300), kBlack);
}

TEST_F(EngineTest, TextIsGlyphsOnlyInItsColour) {
    engine.BeginFrame();
    // The ship is drawn first and reaches from about 28.69 to 51.31, so it lies behind the start
    // of the text.
    Sprite(SpriteTexture::TexShip3, 40, 40, 16, 0, kSpriteUntinted);
    engine.DrawTextAt("Ill Ill", 30, 30, kSpriteStatusLine);
    engine.EndFrame();
    ASSERT_EQ(engine.DrawingFailure(), "");
    // Over the ship: some pixels are the text's red, and between the glyphs the ship shows.
    EXPECT_TRUE(AnyIn(30, 30, 20, 16, [](Rgb c) { return Near(c, Rgb{255, 0, 0}); }));
    EXPECT_TRUE(AnyIn(30, 30, 20, 16, [](Rgb c) { return Near(c, kShipColour); }));
    // The test looks for pure red rather than for anything but black, because the ship's own edge
    // reaches into this box at pixel 29.
    EXPECT_FALSE(AnyIn(0, 0, 30, 30, [](Rgb c) { return c.r == 255 && c.g == 0; }))
        << "nothing left of or above the text's corner";
}

TEST_F(EngineTest, TextIsCutAtTheRightEdgeOfItsBox) {
    engine.BeginFrame();
    // 150 wide letters are far longer than the box, so the text must be cut.
    engine.DrawTextAt(std::string(150, 'H'), 100, 200, kSpriteChatLine);
    engine.EndFrame();
    // The background is black, so any red at all means a glyph, including the dimmer pixels at its
    // edges.
    auto lit = [](Rgb c) { return c.r > 0; };
    EXPECT_TRUE(AnyIn(725, 200, 15, 20, lit)) << "drawn up to x 739";
    // The box starts 5 rows above the text and runs to the right edge of the 800 pixel wide stage.
    EXPECT_FALSE(AnyIn(740, 195, 60, 30, lit)) << "nothing from x 740 = 100 + 640 on";
}

TEST_F(EngineTest, ALostRendererGetsItsTexturesBackFromMemory) {
    engine.BeginFrame();
    engine.DrawTextAt("Player", 400, 7, kSpriteScoreHeader);
    engine.EndFrame();
    // The files are gone: the images held in memory are all a reset needs.
    std::filesystem::remove_all(folder.Path());
    SDL_Event reset{};
    reset.type = SDL_RENDER_DEVICE_RESET;
    SDL_PushEvent(&reset);

    engine.failures = 1;
    engine.CheckDevice();
    EXPECT_TRUE(engine.DeviceLost()) << "the reset failed";
    engine.CheckDevice();
    EXPECT_FALSE(engine.DeviceLost()) << "tried again at the next pass";
    engine.CheckDevice();
    EXPECT_FALSE(engine.DeviceLost()) << "nothing more to do";

    engine.BeginFrame();
    Sprite(SpriteTexture::TexBullet2, 100, 100, 4, 0, kSpriteUntinted);
    engine.DrawTextAt("Player", 400, 7, kSpriteScoreHeader);
    engine.EndFrame();
    ASSERT_EQ(engine.DrawingFailure(), "");
    EXPECT_PRED2(SameColour, stage.At(100, 100), kHostBulletColour);
    EXPECT_TRUE(AnyIn(400, 7, 40, 16, [](Rgb c) { return Near(c, Rgb{255, 255, 255}); }));
}

TEST_F(EngineTest, ATargetsResetAlsoRemakesTheTextures) {
    SDL_Event reset{};
    reset.type = SDL_RENDER_TARGETS_RESET;
    SDL_PushEvent(&reset);
    engine.failures = 1;
    engine.CheckDevice();
    EXPECT_TRUE(engine.DeviceLost());
}

TEST(AcceleratedEngineStart, EachMissingOrBrokenImageStopsTheStartNamingTheFile) {
    for (const char* file : kSpriteFiles) {
        SpriteFolder folder;
        ASSERT_TRUE(folder.Ok());
        SoftwareStage stage;
        std::filesystem::remove(folder.Path() / file);
        AcceleratedEngine engine(folder.Path().string());
        ASSERT_EQ(engine.InitDirectX(800, 600, stage.Renderer()), 0);
        EXPECT_FALSE(engine.LoadTextures()) << file;
        EXPECT_NE(engine.LastError().find((folder.Path() / file).string()), std::string::npos)
            << engine.LastError();
    }
}

TEST(AcceleratedEngineStart, NoRendererIsAFailure) {
    AcceleratedEngine engine("/nonexistent");
    EXPECT_NE(engine.InitDirectX(800, 600, static_cast<SDL_Renderer*>(nullptr)), 0);
    EXPECT_FALSE(engine.LastError().empty());
}

TEST(AcceleratedEngineScaled, AWindowOfAnotherSizeShowsTheWholeFieldScaledWithItsEdgeMarked) {
    const Rgb edge{(kFieldEdgeRgb >> 16) & 0xFF, (kFieldEdgeRgb >> 8) & 0xFF, kFieldEdgeRgb & 0xFF};
    const Rgb grey{176, 176, 176};
    for (const auto& [width, height] : {std::pair{1600, 1200}, {1920, 1080}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        SpriteFolder folder;
        SoftwareStage stage(width, height);
        ScriptedGame game;
        AcceleratedEngine engine{folder.Path().string()};
        ASSERT_TRUE(folder.Ok());
        ASSERT_EQ(engine.InitDirectX(800, 600, stage.Renderer()), 0) << engine.LastError();
        ASSERT_TRUE(engine.LoadTextures()) << engine.LastError();
        stage.Paint(Rgb{9, 9, 9});  // what the clear must cover, bars included

        engine.BeginFrame();
        QuadVertices quad;
        BuildQuad(quad, 100, 100, 16, 0, kSpriteUntinted);
        engine.DrawQuad(SpriteTexture::TexShip3, quad);
        engine.DrawTextAt("FPS: 57", 720, 7, 0xFFB0B0B0);
        engine.EndFrame();
        ASSERT_EQ(engine.DrawingFailure(), "");

        const FieldPlacement placement = PlaceField(width, height, 800, 600);
        const PixelBox& f = placement.field;
        const double scale = static_cast<double>(f.width) / 800;
        auto field = [&](int x, int y) {
            return stage.Shown(f.x + static_cast<int>((x + 0.5) * scale),
                               f.y + static_cast<int>((y + 0.5) * scale));
        };
        for (const auto& [x, y] : {std::pair{89, 89}, {109, 89}, {89, 109}, {109, 109}}) {
            EXPECT_PRED2(SameColour, field(x, y), kShipColour) << x << "," << y;
        }
        for (const auto& [x, y] : {std::pair{87, 100}, {112, 100}, {100, 87}, {100, 112}}) {
            EXPECT_PRED2(SameColour, field(x, y), kBlack) << x << "," << y;
        }
        int outside = 0, onEdge = 0, text = 0, textOutside = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Rgb c = stage.Shown(x, y);
                const bool inField =
                    x >= f.x && x < f.x + f.width && y >= f.y && y < f.y + f.height;
                if (Near(c, grey)) {
                    ++text;
                    textOutside += x < f.x + f.width * 720 / 800 || y >= f.y + f.height * 40 / 600;
                }
                if (inField || c == kBlack) continue;
                if (c == edge) {
                    ++onEdge;
                } else {
                    ++outside;
                }
            }
        }
        EXPECT_EQ(outside, 0);
        int edgeLength = 0;
        for (const PixelBox& line : placement.edges) edgeLength += line.width * line.height;
        EXPECT_EQ(onEdge, edgeLength);
        EXPECT_GT(text, 20) << "the frame rate, scaled with the field";
        EXPECT_EQ(textOutside, 0);
    }
}

}  // namespace
}  // namespace voidrun
