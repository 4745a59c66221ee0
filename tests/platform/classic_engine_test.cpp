// The real Classic engine, SDL surfaces and SDL2_ttf, headless: pixels read back from the surface.
#include "platform/classic_engine.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/tables.h"
#include "render/field_placement.h"
#include "render/frame_drawing.h"
#include "scripted_services.h"

namespace voidrun {
namespace {

// Draws through a Classic engine into an SDL surface, or into a hidden window's own one, and reads
// the pixels back to check position, clipping, colour and clearing. ReadPixel decodes a single
// pixel, and LitPixels and CountOf scan the whole surface with it. Colours given to the engine
// carry red in the lowest byte, while Rgb lists red, green, blue. The engine gets a raw pointer,
// so each test that makes a surface declares it before the engine, which is then destroyed first.
struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

Rgb ReadPixel(SDL_Surface* surface, int x, int y) {
    // The pitch counts bytes and may include padding, so the row is found on a byte pointer before
    // the cast to the pixel type.
    const auto* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
    Uint32 raw = 0;
    switch (surface->format->BytesPerPixel) {
        case 2:
            raw = reinterpret_cast<const Uint16*>(row)[x];
            break;
        case 4:
            raw = reinterpret_cast<const Uint32*>(row)[x];
            break;
        default:
            // Records a failure but does not stop: raw stays 0 and is still decoded.
            ADD_FAILURE() << "unexpected pixel size";
    }
    Rgb c{};
    // SDL widens narrow channels to the full 0 to 255, so full red in a 16-bit surface also reads
    // as 255 and one expectation fits each tested format.
    SDL_GetRGB(raw, surface->format, &c.r, &c.g, &c.b);
    return c;
}

// Splits a colour number from the lowest byte up: 0xFF0000 gives r 0, g 0, b 255, which is blue.
Rgb FromClassic(uint32_t colour) {
    return Rgb{static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8),
               static_cast<uint8_t>(colour >> 16)};
}

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

Surface MakeSurface(int width, int height, Uint32 format = SDL_PIXELFORMAT_XRGB8888) {
    Surface surface(SDL_CreateRGBSurfaceWithFormat(0, width, height, 0, format));
    // ASSERT macros need a function returning void, so a failed creation is recorded here and the
    // null surface is still returned.
    EXPECT_NE(surface, nullptr) << SDL_GetError();
    return surface;
}

// Bounds of the pixels that are not black, within the whole surface.
struct Box {
    // The edges start inverted so that the first lit pixel sets all four. If nothing is lit they
    // stay that way, so check count before trusting them. Right and bottom are inclusive.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int count = 0;
};

Box LitPixels(SDL_Surface* surface) {
    Box box;
    for (int y = 0; y < surface->h; ++y) {
        for (int x = 0; x < surface->w; ++x) {
            if (ReadPixel(surface, x, y) == Rgb{0, 0, 0}) continue;
            box.left = std::min(box.left, x), box.right = std::max(box.right, x);
            box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
            ++box.count;
        }
    }
    return box;
}

// Bounds of the pixels of one colour.
Box PixelsOf(SDL_Surface* surface, Rgb colour) {
    Box box;
    for (int y = 0; y < surface->h; ++y) {
        for (int x = 0; x < surface->w; ++x) {
            if (!(ReadPixel(surface, x, y) == colour)) continue;
            box.left = std::min(box.left, x), box.right = std::max(box.right, x);
            box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
            ++box.count;
        }
    }
    return box;
}

// Counts exact matches: a pixel blended between text colour and background does not count.
int CountOf(SDL_Surface* surface, Rgb colour) {
    int count = 0;
    for (int y = 0; y < surface->h; ++y) {
        for (int x = 0; x < surface->w; ++x) count += ReadPixel(surface, x, y) == colour;
    }
    return count;
}

TEST(ClassicEngine, TextAppearsInItsColourWithItsTopLeftCornerAtThePoint) {
    Surface surface = MakeSurface(800, 600);
    auto engine = CreateClassicEngine(surface.get());
    ASSERT_TRUE(engine->IsClassic());

    engine->BeginFrame();
    engine->DrawTextAt("Kills", 520, 7, 0xFFFFFF);
    engine->EndFrame();

    const int width = static_cast<int>(engine->MeasureText("Kills"));
    // Keeps the bounds below meaningful: a width near zero would leave no room for a glyph.
    ASSERT_GT(width, 10);
    const Box lit = LitPixels(surface.get());
    EXPECT_GE(lit.left, 520);
    // The measured width is an exclusive limit: with a width of 30 the last column allowed is 549.
    EXPECT_LT(lit.right, 520 + width);
    EXPECT_GE(lit.top, 7);
    EXPECT_LT(lit.bottom, 7 + 20);
    EXPECT_LE(lit.left, 522);  // the K's stem starts at the left edge of its cell
    EXPECT_GT(CountOf(surface.get(), Rgb{255, 255, 255}), 10);
}

TEST(ClassicEngine, TextIsCutAtTheRightEdgeOfTheField) {
    // Wider than the field: the field sits in the middle, from x = 10 to 809, and the edge is the
    // field's, not the surface's.
    Surface surface = MakeSurface(820, 600);
    auto engine = CreateClassicEngine(surface.get());

    engine->BeginFrame();
    engine->DrawTextAt("K/D Ratio", 795, 7, 0x7F7F7F);
    engine->DrawTextAt("WWWWWWWWWWWWWWWWWWWW", 700, 590, 0x7F7F7F);
    engine->DrawTextAt("Player", 400, -8, 0x7F7F7F);
    engine->EndFrame();

    const Box grey = PixelsOf(surface.get(), Rgb{127, 127, 127});
    EXPECT_GT(grey.count, 0);
    EXPECT_LE(grey.right, 10 + 799);
    EXPECT_LE(grey.bottom, 599);
    EXPECT_EQ(grey.top, 0);
    EXPECT_GT(grey.right, 10 + 795);
}

TEST(ClassicEngine, TextAroundAShipCoversItWithItsBlackCells) {
    Surface surface = MakeSurface(800, 600);
    auto engine = CreateClassicEngine(surface.get());

    engine->BeginFrame();
    engine->SetDrawColour(0xFFFFFF);
    // Row 100 lies inside the text cell that starts at row 95, so the cell has to cut a gap into
    // this line.
    engine->DrawLine(0, 100, 800, 100);
    engine->DrawTextAt("    ", 300, 95, 0x00FF00);  // spaces: a black cell and no glyph

    const int width = static_cast<int>(engine->MeasureText("    "));
    ASSERT_GT(width, 4);
    EXPECT_EQ(ReadPixel(surface.get(), 299, 100), (Rgb{255, 255, 255}));
    for (int x = 300; x < 300 + width; ++x) {
        EXPECT_EQ(ReadPixel(surface.get(), x, 100), (Rgb{0, 0, 0})) << x;
    }
    // The columns on both sides of the cell, 299 and 300 + width, keep the line, so the cell is
    // exactly as wide as MeasureText says.
    EXPECT_EQ(ReadPixel(surface.get(), 300 + width, 100), (Rgb{255, 255, 255}));
}

TEST(ClassicEngine, NulCharactersOfAnUnnamedPlayerDrawNothing) {
    Surface surface = MakeSurface(800, 600);
    auto engine = CreateClassicEngine(surface.get());

    engine->BeginFrame();
    // The length constructor is needed: a literal would end at its first NUL and give an empty
    // string.
    engine->DrawTextAt(std::string(20, '\0'), 100, 100, 0x00FF00);
    engine->DrawTextAt("", 100, 100, 0x00FF00);

    EXPECT_EQ(LitPixels(surface.get()).count, 0);
    EXPECT_EQ(engine->MeasureText(std::string(20, '\0')), 0);
}

TEST(ClassicEngine, BeginFrameClearsTheLastFrame) {
    Surface surface = MakeSurface(800, 600);
    auto engine = CreateClassicEngine(surface.get());
    engine->BeginFrame();
    engine->SetDrawColour(0xFFFFFF);
    engine->DrawEllipse(10, 10, 300, 200);
    engine->DrawTextAt("Deaths", 550, 7, 0xFFFFFF);
    // Makes sure there is something to clear, or the last check would pass on a surface that was
    // never drawn on.
    ASSERT_GT(LitPixels(surface.get()).count, 0);

    engine->BeginFrame();

    EXPECT_EQ(LitPixels(surface.get()).count, 0);
}

// The parameter is the SDL pixel format of the surface drawn on.
class SurfaceFormats : public ::testing::TestWithParam<Uint32> {};

TEST_P(SurfaceFormats, ClassicColoursArriveInTheSurfacesFormat) {
    Surface surface = MakeSurface(800, 600, GetParam());
    auto engine = CreateClassicEngine(surface.get());

    engine->BeginFrame();
    engine->SetDrawColour(0x0000FF);  // red
    engine->DrawLine(10, 10, 20, 10);
    engine->SetDrawColour(0xFF0000);  // blue
    engine->DrawEllipse(98, 98, 103, 103);
    // Green is the middle byte in either order, so it cannot reveal red and blue being swapped;
    // the line and the ellipse do that.
    engine->DrawTextAt("Kills", 520, 7, 0x00FF00);
    engine->EndFrame();

    EXPECT_EQ(ReadPixel(surface.get(), 10, 10), (Rgb{255, 0, 0}));
    EXPECT_EQ(ReadPixel(surface.get(), 19, 10), (Rgb{255, 0, 0}));
    // The end point of a line is left out: from 10 to 20 lights columns 10 to 19.
    EXPECT_EQ(ReadPixel(surface.get(), 20, 10), (Rgb{0, 0, 0}));
    EXPECT_EQ(ReadPixel(surface.get(), 98, 100), (Rgb{0, 0, 255}));
    EXPECT_EQ(ReadPixel(surface.get(), 102, 100), (Rgb{0, 0, 255}));
    // The right side of the ellipse's box is exclusive too: 98 to 103 touches columns 98 and 102
    // on its middle row, not 103.
    EXPECT_EQ(ReadPixel(surface.get(), 103, 100), (Rgb{0, 0, 0}));
    EXPECT_GT(CountOf(surface.get(), Rgb{0, 255, 0}), 0);
}

// The formats differ in channel order and pixel size. The test uses only full or zero channels,
// which RGB565 holds without loss.
INSTANTIATE_TEST_SUITE_P(Formats, SurfaceFormats,
                         ::testing::Values(SDL_PIXELFORMAT_XRGB8888, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_RGB565));

TEST(ClassicEngine, AnAlphaSurfaceGetsOpaquePixels) {
    Surface surface = MakeSurface(800, 600, SDL_PIXELFORMAT_ARGB8888);
    auto engine = CreateClassicEngine(surface.get());
    engine->BeginFrame();
    engine->SetDrawColour(0xFFFFFF);
    engine->DrawLine(10, 10, 20, 10);
    const auto* pixels = static_cast<const Uint32*>(surface->pixels);
    // Compares the raw value because ReadPixel drops alpha. The pitch in bytes divided by 4 gives
    // pixels per row, so this is column 10 of row 10.
    EXPECT_EQ(pixels[10 * surface->pitch / 4 + 10], 0xFFFFFFFFu);
    // The cleared background must be opaque black as well, not all zero bits.
    EXPECT_EQ(pixels[0], 0xFF000000u);
}

// SDL's video subsystem under the dummy driver, for the window's own surface.
class WindowedEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        // Asks SDL for a plain software window surface, and has to be set before that surface is
        // first requested.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("Voidrun", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 800,
                                   600, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the window may still be
        // null.
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    SDL_Window* window_ = nullptr;
};

TEST_F(WindowedEngine, AWholeFrameLandsInTheWindowsSurface) {
    testing::ScriptedGame game;
    AddPlayer(game.state, game.clock.now);
    PlayerRecord& me = game.state.Players[0];
    me.Name = HoldName("Bob");
    me.X = 100;
    me.Y = 100;
    me.Shields = 200;
    game.state.Bullets.push_back(BulletRecord{300, 300, 5, 0, game.clock.now, 0});
    game.state.FramesPerSecond = 57;
    auto engine = CreateClassicEngine(window_);

    DrawFrame(game.state, *engine);

    // This surface belongs to the window and must not be freed, hence the raw pointer.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(ReadPixel(surface, 100, 90), FromClassic(0xFF0000));   // the nose, blue
    EXPECT_EQ(ReadPixel(surface, 109, 105), FromClassic(0xFFFFFF));  // the back edge, white
    // Mirrors the point above across the ship's centre column, 9 pixels to each side of x = 100.
    EXPECT_EQ(ReadPixel(surface, 91, 105), FromClassic(0xFF0000));
    EXPECT_EQ(ReadPixel(surface, 298, 300), FromClassic(0xFFFFFF));  // the bullet's ring
    // The bullet is an outline: its centre stays black.
    EXPECT_EQ(ReadPixel(surface, 300, 300), (Rgb{0, 0, 0}));
    // Red status line at the top left, grey frame rate at the top right.
    int red = 0, grey = 0;
    for (int y = 5; y < 25; ++y) {
        for (int x = 7; x < 300; ++x) red += ReadPixel(surface, x, y) == FromClassic(0x0000FF);
        for (int x = 720; x < 800; ++x) grey += ReadPixel(surface, x, y) == FromClassic(0x7F7F7F);
    }
    // The limits are loose because the exact number of glyph pixels depends on the font.
    EXPECT_GT(red, 20);
    EXPECT_GT(grey, 10);
}

// A pixel of the field as the scaled picture shows it: the window pixel at the middle of its
// footprint.
Rgb FieldPixel(SDL_Surface* surface, const PixelBox& field, int x, int y) {
    const double scale = static_cast<double>(field.width) / kFieldWidth;
    return ReadPixel(surface, field.x + static_cast<int>((x + 0.5) * scale),
                     field.y + static_cast<int>((y + 0.5) * scale));
}

// One frame with a ship at (100, 100), a bullet at (300, 300) and the frame rate.
void DrawTestFrame(DrawingOperations& engine, testing::ScriptedGame& game) {
    AddPlayer(game.state, game.clock.now);
    PlayerRecord& me = game.state.Players[0];
    me.Name = HoldName("Bob");
    me.X = 100;
    me.Y = 100;
    me.Shields = 200;
    game.state.Bullets.push_back(BulletRecord{300, 300, 5, 0, game.clock.now, 0});
    game.state.FramesPerSecond = 57;
    DrawFrame(game.state, engine);
}

TEST(ClassicEngine, AWindowOfAnotherSizeShowsTheWholeFieldScaledWithItsEdgeMarked) {
    const Rgb edge{(kFieldEdgeRgb >> 16) & 0xFF, (kFieldEdgeRgb >> 8) & 0xFF, kFieldEdgeRgb & 0xFF};
    for (const auto& [width, height] : {std::pair{1600, 1200}, {1920, 1080}, {1280, 1024}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        Surface surface = MakeSurface(width, height);
        auto engine = CreateClassicEngine(surface.get());
        testing::ScriptedGame game;
        DrawTestFrame(*engine, game);

        const FieldPlacement placement = PlaceField(width, height, kFieldWidth, kFieldHeight);
        const PixelBox& f = placement.field;
        SDL_Surface* s = surface.get();
        EXPECT_EQ(FieldPixel(s, f, 100, 90), FromClassic(0xFF0000));   // the nose, blue
        EXPECT_EQ(FieldPixel(s, f, 109, 105), FromClassic(0xFFFFFF));  // the back edge, white
        EXPECT_EQ(FieldPixel(s, f, 298, 300), FromClassic(0xFFFFFF));  // the bullet's ring
        EXPECT_EQ(FieldPixel(s, f, 300, 300), (Rgb{0, 0, 0}));
        // Every lit pixel lies in the field or on its edge lines; the bars are black.
        int outside = 0, onEdge = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const bool inField =
                    x >= f.x && x < f.x + f.width && y >= f.y && y < f.y + f.height;
                const Rgb c = ReadPixel(s, x, y);
                if (inField || c == Rgb{0, 0, 0}) continue;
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
        EXPECT_EQ(placement.edges.empty(), width * 3 == height * 4);
        // The frame rate at the field's top right, scaled with it.
        const Box grey = PixelsOf(s, FromClassic(0x7F7F7F));
        EXPECT_GE(grey.left, f.x + f.width * 700 / kFieldWidth);
        EXPECT_LT(grey.right, f.x + f.width);
    }
}

TEST_F(WindowedEngine, AWindowThatChangesSizeGetsTheNextFrameInItsNewSize) {
    auto engine = CreateClassicEngine(window_);
    testing::ScriptedGame game;
    DrawTestFrame(*engine, game);
    ASSERT_EQ(ReadPixel(SDL_GetWindowSurface(window_), 100, 90), FromClassic(0xFF0000));

    SDL_SetWindowSize(window_, 1600, 1200);
    DrawFrame(game.state, *engine);
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    ASSERT_EQ(surface->w, 1600);
    EXPECT_EQ(ReadPixel(surface, 201, 181), FromClassic(0xFF0000));  // the nose, twice the size
    EXPECT_EQ(ReadPixel(surface, 100, 90), (Rgb{0, 0, 0}));

    SDL_SetWindowSize(window_, 800, 600);
    DrawFrame(game.state, *engine);
    EXPECT_EQ(ReadPixel(SDL_GetWindowSurface(window_), 100, 90), FromClassic(0xFF0000));
}

}  // namespace
}  // namespace voidrun
