// Rendered text runs: their size, colour, the characters that draw nothing, and the bounded cache.
#include "platform/text_runs.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace voidrun {
namespace {

// Renders texts through TextRuns and examines the returned pixels, their measured widths and the
// cache's counters. Find yields pixels already converted to the layout in force, Measure yields
// the width alone, and the two have to agree. This layout puts red at bit 16, green at bit 8 and
// blue at bit 0, with no bits that are set in every pixel.
const PixelLayout kXrgb{16, 8, 0, 0};

TEST(TextRuns, ARunIsAsWideAsTheTextMeasuresAndOneLineHigh) {
    TextRuns runs(kXrgb);
    ASSERT_TRUE(runs.HasFont());
    EXPECT_GE(runs.LineHeight(), 13);
    EXPECT_LE(runs.LineHeight(), 20);

    const TextRunPixels run = runs.Find("K/D Ratio", 0xFFFFFF);

    ASSERT_NE(run.pixels, nullptr);
    EXPECT_EQ(run.width, static_cast<int>(runs.Measure("K/D Ratio")));
    EXPECT_EQ(run.height, runs.LineHeight());
    EXPECT_GT(runs.Measure("K/D Ratio"), runs.Measure("Kills"));
}

TEST(TextRuns, GlyphsAreInTheGivenColourOnBlack) {
    TextRuns runs(kXrgb);
    for (const uint32_t colour : {0x7F7F7Fu, 0x0000FFu, 0x00FF00u}) {
        const TextRunPixels run = runs.Find("Deaths", colour);
        ASSERT_NE(run.pixels, nullptr);
        const uint32_t full = kXrgb.Map(colour);
        const uint32_t* end = run.pixels + run.width * run.height;
        // Glyph pixels are the colour itself, the rest is the black background.
        EXPECT_NE(std::find(run.pixels, end, full), end) << std::hex << colour;
        EXPECT_NE(std::find(run.pixels, end, 0u), end);
        // No blended shades are allowed: a smoothed glyph edge would give a value between the
        // colour and black and fail here.
        for (const uint32_t* p = run.pixels; p != end; ++p) {
            ASSERT_TRUE(*p == full || *p == 0u) << std::hex << *p;
        }
    }
}

TEST(TextRuns, CharactersBelowThirtyTwoDrawNothingAndTakeNoWidth) {
    TextRuns runs(kXrgb);
    // Twenty NUL characters make a string of length 20, not an empty one, so the characters
    // themselves have to be skipped.
    const std::string unnamed(20, '\0');

    EXPECT_EQ(runs.Find(unnamed, 0x00FF00).pixels, nullptr);
    EXPECT_EQ(runs.Measure(unnamed), 0);
    // The explicit length is needed because a plain literal would end at the NUL and leave only
    // "A".
    EXPECT_EQ(runs.Measure(std::string("A\0\tB", 4)), runs.Measure("AB"));
    EXPECT_EQ(runs.Find(std::string("A\0B", 3), 0xFFFFFF).width, runs.Find("AB", 0xFFFFFF).width);
}

TEST(TextRuns, TrailingSpacesTakeTheirWidth) {
    TextRuns runs(kXrgb);
    EXPECT_GT(runs.Measure("Bob   "), runs.Measure("Bob"));
    EXPECT_EQ(runs.Find("Bob   ", 0xC8C8C8).width, static_cast<int>(runs.Measure("Bob   ")));
}

TEST(TextRuns, CodePageCharactersAreDrawn) {
    TextRuns runs(kXrgb);
    // Where char is signed this character is negative, so a plain comparison with 32 would wrongly
    // count it among the characters that draw nothing.
    EXPECT_GT(runs.Measure("\x80"), 0);  // the euro sign
    EXPECT_GT(runs.Measure("\xE9t\xE9"), runs.Measure("t"));
}

TEST(TextRuns, ATextIsRenderedOncePerColour) {
    TextRuns runs(kXrgb);
    const TextRunPixels first = runs.Find("FPS: 57", 0x7F7F7F);
    const TextRunPixels again = runs.Find("FPS: 57", 0x7F7F7F);
    const TextRunPixels red = runs.Find("FPS: 57", 0x0000FF);
    // Equal pointers show that the second call returned the stored run; the colour is part of what
    // identifies a run, hence two entries for one text.
    EXPECT_EQ(first.pixels, again.pixels);
    EXPECT_NE(first.pixels, red.pixels);
    EXPECT_EQ(runs.CachedRuns(), 2u);
}

TEST(TextRuns, TheCacheStaysBoundedAndKeepsWhatIsInUse) {
    TextRuns runs(kXrgb, {}, 8);
    const uint32_t* kept = runs.Find("Player", 0xFFFFFF).pixels;
    for (int i = 0; i < 100; ++i) {
        runs.Find("line " + std::to_string(i), 0x7F7F7F);
        // Asking again after each new line keeps this run recently used. If runs were dropped in
        // the order they were made, it would be gone after a few lines, since only 8 fit.
        ASSERT_EQ(runs.Find("Player", 0xFFFFFF).pixels, kept) << i;  // drawn every frame
        ASSERT_LE(runs.CachedRuns(), 8u);
    }
    for (int i = 0; i < 100; ++i) runs.Measure("width " + std::to_string(i));
    EXPECT_GT(runs.Measure("Player"), 0);
}

// Long texts (a flood of 1,000-byte chat lines) cannot grow the cache past its bytes: the runs
// used longest ago go, and the newest is always there.
TEST(TextRuns, TheCacheStaysWithinItsBytesHoweverLongTheTexts) {
    constexpr std::size_t kBudget = 2u << 20;
    // Sixty texts stay far below the limit of 1024 runs, so here only the byte budget can force
    // runs out.
    TextRuns runs(kXrgb, {}, 1024, kBudget);
    ASSERT_TRUE(runs.HasFont());
    const std::string line(1000, 'W');
    std::size_t most = 0;
    for (int i = 0; i < 60; ++i) {
        // The leading number makes each text different, so each pass renders a new run instead of
        // finding a stored one.
        const std::string text = std::to_string(i) + line;
        ASSERT_NE(runs.Find(text, 0x7F7F7F).pixels, nullptr) << i;
        runs.Measure(text);
        most = std::max(most, runs.CachedBytes());
    }
    EXPECT_LE(most, 2 * kBudget);
    EXPECT_GT(runs.CachedRuns(), 0u);
    // 2 MiB shared by 60 runs is 34,952 bytes each. A run of 1,000 letters, 13 rows high at 4
    // bytes a pixel, needs 52,000 even if each letter were one pixel wide.
    EXPECT_LT(runs.CachedRuns(), 60u) << "a run of 1,000 letters is far over 2 MB / 60";
    EXPECT_NE(runs.Find("59" + line, 0x7F7F7F).pixels, nullptr);
}

TEST(TextRuns, WithoutAFontEveryTextDrawsNothing) {
    TextRuns runs(kXrgb, "/nonexistent/font.ttf");
    EXPECT_FALSE(runs.HasFont());
    EXPECT_EQ(runs.Find("Kills", 0xFFFFFF).pixels, nullptr);
    EXPECT_EQ(runs.Measure("Kills"), 0);
}

TEST(TextRuns, RunsFollowTheLayout) {
    TextRuns runs(kXrgb);
    const TextRunPixels xrgb = runs.Find("Kills", 0x0000FF);
    const uint32_t* xrgbEnd = xrgb.pixels + xrgb.width * xrgb.height;
    EXPECT_NE(std::find(xrgb.pixels, xrgbEnd, 0x00FF0000u), xrgbEnd);

    // The red run is already cached in the old format, so the change of layout must not let the
    // next Find return those pixels. The old run is not read after this point.
    runs.SetLayout(PixelLayout{0, 8, 16, 0xFF000000});
    const TextRunPixels abgr = runs.Find("Kills", 0x0000FF);
    const uint32_t* abgrEnd = abgr.pixels + abgr.width * abgr.height;
    EXPECT_NE(std::find(abgr.pixels, abgrEnd, 0xFF0000FFu), abgrEnd);
    EXPECT_NE(std::find(abgr.pixels, abgrEnd, 0xFF000000u), abgrEnd);  // opaque black
}

}  // namespace
}  // namespace voidrun
