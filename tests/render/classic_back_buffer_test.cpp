// Pixels of the Classic back buffer: GDI's end-point and box rules, clipping, text runs, colours.
#include "render/classic_back_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "game/tables.h"
#include "render/ship_drawing.h"
#include "scripted_services.h"

namespace voidrun {
namespace {

// Draws lines, ellipse outlines and text runs into a small buffer in memory and compares single
// pixels, counts and little pictures with the expected ones. Canvas supplies the buffer with its
// guard values, and a test that draws across an edge checks them afterwards. Shapes take the pen
// colour set before them, while a run brings its own finished pixels. The ship tests go through
// BackBufferDrawing, which hands the game's drawing calls on to the same buffer.
constexpr uint32_t kGuard = 0x12345678;  // what lies around the buffer; must stay untouched
constexpr uint32_t kWhite = 0xFFFFFF;

// A buffer inside a larger block of memory: a guard row above and below and guard columns on the
// right (the pitch is wider than the buffer), so a stray write outside the edges shows.
struct Canvas {
    // For a 40 x 30 buffer the block is 43 values wide and 32 rows high, and the buffer starts at
    // the second row. The pitch is passed in bytes, hence the stride times 4. A write just left of
    // column 0 lands in the guard columns of the row above.
    Canvas(int width, int height, PixelLayout layout = {})
        : width(width),
          height(height),
          stride(width + 3),
          memory(static_cast<std::size_t>(stride) * (height + 2), kGuard),
          buffer(memory.data() + stride, width, height, stride * 4, layout) {
        buffer.Clear();
    }

    // Compares with the layout's own black, which need not be 0. A pixel that was deliberately
    // drawn black therefore counts as not painted.
    bool Painted(int x, int y) const { return buffer.PixelAt(x, y) != buffer.Layout().Map(0); }
    int CountPainted() const {
        int count = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) count += Painted(x, y);
        }
        return count;
    }
    bool GuardIntact() const {
        for (int row = 0; row < height + 2; ++row) {
            for (int column = 0; column < stride; ++column) {
                // Rows 1 to height belong to the buffer, rows 0 and height + 1 are guards, and so
                // are the columns from width on.
                const bool inside = row >= 1 && row <= height && column < width;
                if (!inside && memory[static_cast<std::size_t>(row) * stride + column] != kGuard) {
                    return false;
                }
            }
        }
        return true;
    }
    // The rows from (x, y), `w` x `h`, as '#' for painted and '.' for black.
    std::vector<std::string> Picture(int x, int y, int w, int h) const {
        std::vector<std::string> rows;
        for (int row = y; row < y + h; ++row) {
            std::string line;
            for (int column = x; column < x + w; ++column) line += Painted(column, row) ? '#' : '.';
            rows.push_back(line);
        }
        return rows;
    }

    int width;
    int height;
    // Members are initialised in the order they are declared: memory needs the stride, and buffer
    // needs the address of memory, so these three must keep their order.
    int stride;
    std::vector<uint32_t> memory;
    ClassicBackBuffer buffer;
};

struct LineCase {
    int x1, y1, x2, y2;
};

// GoogleTest finds this by its name and the argument's namespace and uses it to show the
// parameter; without it a failing case would be printed as raw bytes.
void PrintTo(const LineCase& c, std::ostream* out) {
    *out << "(" << c.x1 << ", " << c.y1 << ") -> (" << c.x2 << ", " << c.y2 << ")";
}

class LineEnds : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineEnds, PaintTheFirstPointAndNotTheLast) {
    const LineCase& c = GetParam();
    Canvas canvas(200, 200);
    canvas.buffer.SetPenColour(kWhite);

    canvas.buffer.Line(c.x1, c.y1, c.x2, c.y2);

    EXPECT_TRUE(canvas.Painted(c.x1, c.y1));
    EXPECT_FALSE(canvas.Painted(c.x2, c.y2));
    // One pixel per step along the longer axis.
    EXPECT_EQ(canvas.CountPainted(), std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1)));
}

INSTANTIATE_TEST_SUITE_P(Directions, LineEnds,
                         ::testing::Values(LineCase{10, 10, 20, 10}, LineCase{20, 10, 10, 10},
                                           LineCase{10, 10, 10, 30}, LineCase{10, 30, 10, 10},
                                           LineCase{10, 10, 30, 30}, LineCase{30, 10, 10, 30},
                                           LineCase{100, 90, 109, 105}, LineCase{109, 105, 91, 105},
                                           LineCase{50, 50, 51, 50}, LineCase{0, 0, 199, 3}));

TEST(Line, FromAPointToTheSamePointPaintsNothing) {
    Canvas canvas(50, 50);
    canvas.buffer.SetPenColour(kWhite);
    canvas.buffer.Line(20, 20, 20, 20);
    EXPECT_EQ(canvas.CountPainted(), 0);
}

TEST(Line, AStraightLineIsEveryPixelBetweenItsEnds) {
    Canvas canvas(50, 50);
    canvas.buffer.SetPenColour(kWhite);
    canvas.buffer.Line(3, 4, 9, 4);
    // The picture starts at column 2, one before the line, and shows columns 2 to 10. Painted are
    // 3 to 8, six pixels, with the end point 9 left black.
    EXPECT_EQ(canvas.Picture(2, 4, 9, 1), std::vector<std::string>{".######.."});
}

TEST(Line, IsCutAtTheEdgesAndNothingWrapsAround) {
    Canvas canvas(40, 30);
    canvas.buffer.SetPenColour(kWhite);

    canvas.buffer.Line(-10, 5, 10, 5);     // in from the left
    canvas.buffer.Line(35, 10, 50, 10);    // out at the right
    canvas.buffer.Line(20, -5, 20, 40);    // through top and bottom
    canvas.buffer.Line(-50, -50, -1, -1);  // wholly outside

    EXPECT_TRUE(canvas.GuardIntact());
    for (int x = 0; x < 10; ++x) EXPECT_TRUE(canvas.Painted(x, 5)) << x;
    EXPECT_FALSE(canvas.Painted(10, 5));
    for (int x = 35; x < 40; ++x) EXPECT_TRUE(canvas.Painted(x, 10)) << x;
    // Row 10 has its guards in columns 40 to 42, so a line running on to column 49 would reach (0,
    // 11) at column 43.
    EXPECT_FALSE(canvas.Painted(0, 11));  // where a wrapped right end would land
    for (int y = 0; y < 30; ++y) EXPECT_TRUE(canvas.Painted(20, y)) << y;
    // Ten pixels from the left line, five from the right one and thirty from the vertical one;
    // they do not cross, so the counts simply add up.
    EXPECT_EQ(canvas.CountPainted(), 10 + 5 + 30);
}

TEST(Line, BetweenTheFarthestPointsIsCutQuickly) {
    Canvas canvas(100, 80);
    canvas.buffer.SetPenColour(kWhite);
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

    // Each distance is 4,294,967,295, too large for int32_t, so the sums need a wider type.
    // Walking all those steps one by one would also take far too long, so the line has to be cut
    // before it is drawn.
    canvas.buffer.Line(kMin, kMin, kMax, kMax);  // the diagonal through (0, 0)
    canvas.buffer.Line(kMax, 40, kMin, 40);
    canvas.buffer.Line(kMin, kMax, kMax, kMin);  // passes (0, -1) and (-1, 0): off the buffer

    EXPECT_TRUE(canvas.GuardIntact());
    for (int i = 0; i < 80; ++i) EXPECT_TRUE(canvas.Painted(i, i)) << i;
    for (int x = 0; x < 100; ++x) EXPECT_TRUE(canvas.Painted(x, 40)) << x;
    EXPECT_EQ(canvas.CountPainted(), 80 + 100 - 1);
}

TEST(Line, ACutLinePaintsTheSamePixelsAsTheWholeLine) {
    // The same lines drawn into a small buffer and, moved by (offset, offset), into a large one
    // that holds them whole: inside the small buffer's area the two must agree pixel for pixel.
    constexpr int kOffset = 300;
    // The fixed seed repeats the same sequence on each run, so a failing line can be reproduced.
    std::mt19937 random(7);
    // Moved by 300, these coordinates lie between 50 and 630, well inside the large buffer, which
    // therefore never cuts the line it is compared by.
    std::uniform_int_distribution<int> coordinate(-250, 330);
    for (int n = 0; n < 300; ++n) {
        const int x1 = coordinate(random), y1 = coordinate(random);
        const int x2 = coordinate(random), y2 = coordinate(random);
        Canvas small(80, 60);
        Canvas large(900, 900);
        small.buffer.SetPenColour(kWhite);
        large.buffer.SetPenColour(kWhite);

        small.buffer.Line(x1, y1, x2, y2);
        large.buffer.Line(x1 + kOffset, y1 + kOffset, x2 + kOffset, y2 + kOffset);

        ASSERT_TRUE(small.GuardIntact());
        for (int y = 0; y < 60; ++y) {
            for (int x = 0; x < 80; ++x) {
                // A cut line has to enter with the rounding the whole line has at that point.
                // Drawing afresh from the point where it meets the edge would change the slope
                // slightly and shift some steps by a pixel.
                ASSERT_EQ(small.Painted(x, y), large.Painted(x + kOffset, y + kOffset))
                    << "line " << x1 << "," << y1 << " -> " << x2 << "," << y2 << " at " << x << ","
                    << y;
            }
        }
    }
}

TEST(Ellipse, ABulletBoxGivesARingFourPixelsAcross) {
    Canvas canvas(200, 200);
    canvas.buffer.SetPenColour(kWhite);

    canvas.buffer.Ellipse(98, 98, 102, 102);

    const std::vector<std::string> ring = {
        "......", "..##..", ".#..#.", ".#..#.", "..##..", "......",
    };
    EXPECT_EQ(canvas.Picture(97, 97, 6, 6), ring);
}

TEST(Ellipse, TheBoxIncludesLeftAndTopAndExcludesRightAndBottom) {
    Canvas canvas(200, 200);
    canvas.buffer.SetPenColour(kWhite);

    canvas.buffer.Ellipse(98, 98, 103, 103);

    const std::vector<std::string> ring = {
        ".......", "..###..", ".#...#.", ".#...#.", ".#...#.", "..###..", ".......",
    };
    EXPECT_EQ(canvas.Picture(97, 97, 7, 7), ring);  // 5 pixels across, from 98 to 102
}

TEST(Ellipse, EveryBoxSizeTouchesAllFourSidesAndIsSymmetric) {
    for (int w = 1; w <= 30; ++w) {
        for (int h = 1; h <= 30; ++h) {
            Canvas canvas(50, 50);
            canvas.buffer.SetPenColour(kWhite);
            canvas.buffer.Ellipse(10, 10, 10 + w, 10 + h);
            // Starting values outside the possible result: if nothing is painted, left stays 50
            // and right stays -1, and the checks below fail.
            int left = 50, right = -1, top = 50, bottom = -1;
            for (int y = 0; y < 50; ++y) {
                for (int x = 0; x < 50; ++x) {
                    if (!canvas.Painted(x, y)) continue;
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                    // The mirror of column x within the box. For w = 5 the box covers 10 to 14,
                    // and x = 11 is mirrored to 20 + 5 - 1 - 11 = 13.
                    ASSERT_TRUE(canvas.Painted(2 * 10 + w - 1 - x, y)) << w << "x" << h;
                    ASSERT_TRUE(canvas.Painted(x, 2 * 10 + h - 1 - y)) << w << "x" << h;
                }
            }
            EXPECT_EQ(left, 10) << w << "x" << h;
            EXPECT_EQ(right, 10 + w - 1) << w << "x" << h;
            EXPECT_EQ(top, 10) << w << "x" << h;
            EXPECT_EQ(bottom, 10 + h - 1) << w << "x" << h;
        }
    }
}

TEST(Ellipse, LeavesTheInsideUntouched) {
    Canvas canvas(100, 100);
    canvas.buffer.SetPenColour(kWhite);
    canvas.buffer.Ellipse(10, 10, 60, 40);
    // The point is the middle of the box; the two after it are the outermost columns, 10 and 59,
    // at the same height.
    EXPECT_FALSE(canvas.Painted(35, 25));
    EXPECT_TRUE(canvas.Painted(10, 25));
    EXPECT_TRUE(canvas.Painted(59, 25));
}

TEST(Ellipse, IsCutAtTheEdgesAndNothingWrapsAround) {
    Canvas canvas(40, 30);
    canvas.buffer.SetPenColour(kWhite);

    canvas.buffer.Ellipse(-3, -3, 3, 3);
    canvas.buffer.Ellipse(36, 26, 44, 34);
    canvas.buffer.Ellipse(-20, -20, -10, -10);

    EXPECT_TRUE(canvas.GuardIntact());
    // The box from -3 to 3 covers columns -3 to 2, so column 2 is its last one and only its lower
    // right quarter is visible.
    EXPECT_TRUE(canvas.Painted(2, 0));  // the first ring's right side
    EXPECT_TRUE(canvas.Painted(36, 29));
    EXPECT_FALSE(canvas.Painted(0, 29));
    EXPECT_FALSE(canvas.Painted(39, 0));
}

TEST(Ellipse, EmptyInvertedAndHugeBoxesDrawNothing) {
    Canvas canvas(40, 30);
    canvas.buffer.SetPenColour(kWhite);
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

    canvas.buffer.Ellipse(10, 10, 10, 20);
    canvas.buffer.Ellipse(20, 20, 10, 10);
    // The width of this box does not fit in int32_t. Its outline would pass nowhere near the
    // buffer in any case, so nothing may appear.
    canvas.buffer.Ellipse(kMin, kMin, kMax, kMax);

    EXPECT_EQ(canvas.CountPainted(), 0);
    EXPECT_TRUE(canvas.GuardIntact());
}

// The drawing operations over a bare back buffer, to see the drawing steps' pixels.
class BackBufferDrawing : public DrawingOperations {
  public:
    // Only a reference is kept, so the canvas has to outlive this object; the tests declare the
    // canvas first for that reason.
    explicit BackBufferDrawing(ClassicBackBuffer& buffer) : buffer_(buffer) {}
    bool IsClassic() const override { return true; }
    void BeginFrame() override { buffer_.Clear(); }
    // Text is ignored, so the pixels counted in the ship tests come from lines and ellipses alone.
    void DrawTextAt(const std::string&, int16_t, int16_t, uint32_t) override {}
    float MeasureText(const std::string&) override { return 0; }
    void SetDrawColour(uint32_t colour) override { buffer_.SetPenColour(colour); }
    void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override {
        buffer_.Line(x1, y1, x2, y2);
    }
    void DrawEllipse(int32_t l, int32_t t, int32_t r, int32_t b) override {
        buffer_.Ellipse(l, t, r, b);
    }
    void EndFrame() override {}

  private:
    ClassicBackBuffer& buffer_;
};

TEST(ShipPixels, EachCornerIsPaintedByTheLineThatStartsThere) {
    testing::ScriptedGame game;
    AddPlayer(game.state, game.clock.now);
    PlayerRecord& ship = game.state.Players[0];
    ship.X = 100;
    ship.Y = 100;
    Canvas canvas(800, 600);
    BackBufferDrawing draw(canvas.buffer);

    DrawShipOutline(game.state, draw, ship);

    const PixelLayout& layout = canvas.buffer.Layout();
    EXPECT_EQ(canvas.buffer.PixelAt(100, 90), layout.Map(0xFF0000));   // nose, blue side
    EXPECT_EQ(canvas.buffer.PixelAt(109, 105), layout.Map(0xFFFFFF));  // starts the back edge
    EXPECT_EQ(canvas.buffer.PixelAt(91, 105), layout.Map(0xFF0000));   // starts the left side
    EXPECT_EQ(canvas.buffer.PixelAt(100, 105), layout.Map(0xFFFFFF));
    EXPECT_FALSE(canvas.Painted(100, 100));
    // Two sides of 15 rows each and a back edge of 18 columns. Since each line leaves out its last
    // point and the next one starts there, no corner is counted twice or left open.
    EXPECT_EQ(canvas.CountPainted(), 15 + 15 + 18);
}

TEST(ShipPixels, AHitRingSurroundsTheShip) {
    testing::ScriptedGame game;
    AddPlayer(game.state, game.clock.now);
    PlayerRecord& ship = game.state.Players[0];
    ship.X = 100;
    ship.Y = 100;
    ship.HitFlash = kTrue;
    Canvas canvas(800, 600);
    BackBufferDrawing draw(canvas.buffer);

    DrawShipOutline(game.state, draw, ship);

    const uint32_t green = canvas.buffer.Layout().Map(0x00FF00);
    // The ring spans columns 89 to 110, 22 pixels for a box whose right edge is 111. That excluded
    // edge is why column 111 stays black below.
    EXPECT_EQ(canvas.buffer.PixelAt(89, 100), green);
    EXPECT_EQ(canvas.buffer.PixelAt(110, 100), green);
    EXPECT_EQ(canvas.buffer.PixelAt(100, 89), green);
    EXPECT_EQ(canvas.buffer.PixelAt(100, 110), green);
    EXPECT_FALSE(canvas.Painted(111, 100));
}

std::vector<uint32_t> RunOf(int width, int height, uint32_t pixel) {
    return std::vector<uint32_t>(static_cast<std::size_t>(width) * height, pixel);
}

TEST(Blit, CopiesTheWholeRunBackgroundIncluded) {
    Canvas canvas(40, 30);
    canvas.buffer.SetPenColour(kWhite);
    canvas.buffer.Line(0, 12, 40, 12);  // under the text: the run's black covers it
    std::vector<uint32_t> pixels = RunOf(6, 4, 0);
    pixels[0] = 0xABCDEF;
    canvas.buffer.Blit({pixels.data(), 6, 4}, 10, 10);

    // The run holds finished pixels, so the value must arrive unchanged, without passing through
    // the pen colour.
    EXPECT_EQ(canvas.buffer.PixelAt(10, 10), 0xABCDEFu);
    for (int x = 10; x < 16; ++x) EXPECT_FALSE(canvas.Painted(x, 12)) << x;
    EXPECT_TRUE(canvas.Painted(16, 12));
    EXPECT_TRUE(canvas.Painted(9, 12));
}

TEST(Blit, IsCutAtEveryEdge) {
    Canvas canvas(40, 30);
    const std::vector<uint32_t> pixels = RunOf(10, 8, 0xFFFFFF);
    const TextRunPixels run{pixels.data(), 10, 8};

    canvas.buffer.Blit(run, 35, 5);   // past the right edge
    canvas.buffer.Blit(run, -4, 12);  // past the left edge
    canvas.buffer.Blit(run, 15, -5);  // above the top
    canvas.buffer.Blit(run, 15, 27);  // below the bottom
    canvas.buffer.Blit(run, 100, 5);  // wholly outside

    EXPECT_TRUE(canvas.GuardIntact());
    // Visible parts: columns 35 to 39 of 8 rows, columns 0 to 5 of 8 rows, then 10 columns of rows
    // 0 to 2 and of rows 27 to 29. None overlap, which makes 148 pixels.
    EXPECT_EQ(canvas.CountPainted(), 5 * 8 + 6 * 8 + 10 * 3 + 10 * 3);
    EXPECT_TRUE(canvas.Painted(39, 5));
    EXPECT_FALSE(canvas.Painted(0, 6));  // where a wrapped row would land
    EXPECT_TRUE(canvas.Painted(0, 12));
    EXPECT_TRUE(canvas.Painted(24, 2));
    EXPECT_FALSE(canvas.Painted(24, 3));
    EXPECT_TRUE(canvas.Painted(15, 29));
}

TEST(PixelLayout, PlacesTheClassicColourBytesWhereTheFormatWantsThem) {
    struct Case {
        // The first three numbers are the bit positions of red, green and blue, and the fourth
        // holds bits set in each pixel. The colour itself has red in its lowest byte.
        PixelLayout layout;
        uint32_t colour;
        uint32_t pixel;
    };
    const std::vector<Case> cases = {
        {{16, 8, 0, 0}, 0x0000FF, 0x00FF0000},  // red in an XRGB pixel
        {{16, 8, 0, 0}, 0x7F7F7F, 0x007F7F7F},
        {{16, 8, 0, 0xFF000000}, 0xFF0000, 0xFF0000FF},  // blue in an ARGB pixel
        {{0, 8, 16, 0xFF000000}, 0x0000FF, 0xFF0000FF},  // red in an ABGR pixel
        {{0, 8, 16, 0xFF000000}, 0x123456, 0xFF123456},
    };
    for (const Case& c : cases) EXPECT_EQ(c.layout.Map(c.colour), c.pixel) << std::hex << c.colour;
}

TEST(Clear, FillsWithTheFormatsOwnBlack) {
    Canvas canvas(20, 10, PixelLayout{16, 8, 0, 0xFF000000});
    canvas.buffer.SetPenColour(kWhite);
    // White pixels are put down first, so that Clear has something to overwrite besides the black
    // the canvas starts with.
    canvas.buffer.Line(0, 0, 20, 10);
    canvas.buffer.Clear();
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 20; ++x) ASSERT_EQ(canvas.buffer.PixelAt(x, y), 0xFF000000u);
    }
    EXPECT_TRUE(canvas.GuardIntact());
}

}  // namespace
}  // namespace voidrun
