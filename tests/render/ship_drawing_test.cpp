// Ships, bullets, hit rings and name labels as the calls they make on the drawing operations.
#include "render/ship_drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/tables.h"
#include "recording_drawing.h"
#include "scripted_services.h"

namespace voidrun {
namespace {

using testing::DrawCall;
using testing::DrawKind;
using testing::RecordingDrawing;
using testing::ScriptedGame;

// Adds a ship at the end of the table and returns the stored record. The heading is in radians, 0
// pointing up and growing clockwise. The id is separate from the table index, and in these tests
// id 0 is the own ship.
PlayerRecord& AddShip(ScriptedGame& game, int16_t id, float x, float y, float heading,
                      const std::string& name = "Bob") {
    const int index = AddPlayer(game.state, game.clock.now);
    PlayerRecord& ship = game.state.Players[index];
    ship.Id = id;
    ship.X = x;
    ship.Y = y;
    ship.Heading = heading;
    ship.Name = HoldName(name);
    return ship;
}

// The direction counts: the same line recorded from its other end fails. EXPECT lets the remaining
// coordinates be reported after a first mismatch.
void ExpectLine(const DrawCall& call, int x1, int y1, int x2, int y2) {
    EXPECT_EQ(call.kind, DrawKind::Line);
    EXPECT_EQ(call.a, x1);
    EXPECT_EQ(call.b, y1);
    EXPECT_EQ(call.c, x2);
    EXPECT_EQ(call.d, y2);
}

// Line calls carry no colour of their own, so the tests check the colour call that comes before
// them.
void ExpectColour(const DrawCall& call, uint32_t colour) {
    EXPECT_EQ(call.kind, DrawKind::Colour);
    EXPECT_EQ(call.colour, colour);
}

TEST(DrawShipOutline, OwnShipAtHeadingZeroIsABlueTriangleWithAWhiteBackEdge) {
    ScriptedGame game;
    PlayerRecord& ship = AddShip(game, 0, 100, 100, 0);
    RecordingDrawing draw;

    DrawShipOutline(game.state, draw, ship);

    // The fixed count comes first because the checks below index into the calls.
    ASSERT_EQ(draw.calls.size(), 5u);
    // With red in the low byte, 0xFF0000 is blue. It has to come before both sides, since a colour
    // holds for the lines drawn after it.
    ExpectColour(draw.calls[0], 0xFF0000);
    // The corners lie 10 from the centre, a third of a turn apart. The nose is at 100 - 10 = 90;
    // the right rear corner is at x 100 + 8.66, rounded to 109, and y 100 + 5 = 105.
    ExpectLine(draw.calls[1], 100, 90, 109, 105);  // nose to right rear corner
    ExpectLine(draw.calls[2], 91, 105, 100, 90);   // left rear corner to nose
    ExpectColour(draw.calls[3], 0xFFFFFF);
    ExpectLine(draw.calls[4], 109, 105, 91, 105);  // the back edge
}

TEST(DrawShipOutline, AnyOtherShipHasRedSides) {
    ScriptedGame game;
    AddShip(game, 0, 300, 300, 0);
    // The second record with another id stands for a remote player; the first record keeps the
    // role of the own ship.
    PlayerRecord& other = AddShip(game, 4, 100, 100, 0);
    RecordingDrawing draw;

    DrawShipOutline(game.state, draw, other);

    const auto colours = draw.Of(DrawKind::Colour);
    ASSERT_EQ(colours.size(), 2u);
    EXPECT_EQ(colours[0].colour, 0x0000FFu);
    EXPECT_EQ(colours[1].colour, 0xFFFFFFu);
    // The outline's shape does not depend on whose ship it is; the first side matches the own
    // ship's at the same place.
    ExpectLine(draw.Of(DrawKind::Line)[0], 100, 90, 109, 105);
}

// A ship's centre and heading, followed by the whole-pixel corners expected for it.
struct CornerCase {
    float x, y, heading;
    int noseX, noseY, rightX, rightY, leftX, leftY;
};

void PrintTo(const CornerCase& c, std::ostream* out) {
    *out << "ship at (" << c.x << ", " << c.y << ") heading " << c.heading;
}

class ShipCorners : public ::testing::TestWithParam<CornerCase> {};

// Rounding the centre first would give other pixels. At x 100.5 the left corner is 91.84 and goes
// to 92, whereas a centre already rounded to 100 would put it at 91.34 and so at 91.
TEST_P(ShipCorners, EachCornerIsRoundedOnItsOwnHalvesToEven) {
    const CornerCase& c = GetParam();
    ScriptedGame game;
    PlayerRecord& ship = AddShip(game, 0, c.x, c.y, c.heading);
    RecordingDrawing draw;

    DrawShipOutline(game.state, draw, ship);

    const auto lines = draw.Of(DrawKind::Line);
    // Three lines must exist before they are indexed: the right side, the left side and the back
    // edge, in that order.
    ASSERT_EQ(lines.size(), 3u);
    ExpectLine(lines[0], c.noseX, c.noseY, c.rightX, c.rightY);
    ExpectLine(lines[1], c.leftX, c.leftY, c.noseX, c.noseY);
    ExpectLine(lines[2], c.rightX, c.rightY, c.leftX, c.leftY);
}

INSTANTIATE_TEST_SUITE_P(
    Headings, ShipCorners,
    ::testing::Values(
        CornerCase{100, 100, 0, 100, 90, 109, 105, 91, 105},
        // 100.5 and 89.5 go to the even neighbours 100 and 90, 101.5 up to 102; the rear corners
        // sit a hair either side of 104.5, as 6.28318 / 3 is not quite a third of a turn.
        CornerCase{100.5f, 99.5f, 0, 100, 90, 109, 104, 92, 105},
        CornerCase{101.5f, 100, 0, 102, 90, 110, 105, 93, 105},
        // Nose down: the rear corners swap sides.
        CornerCase{100, 100, 3.14159f, 100, 110, 91, 95, 109, 95},
        // Nose to the right.
        CornerCase{100, 100, 1.570795f, 110, 100, 95, 109, 95, 91}));

// The flag is the simulation's: drawing shows it in every frame drawn while it is set.
TEST(DrawShipOutline, AHitShowsAGreenRingAndLeavesTheFlagAsItIs) {
    ScriptedGame game;
    PlayerRecord& ship = AddShip(game, 0, 100, 100, 0);
    // The flag is set by hand here, so the ring can be tested without simulating a collision.
    ship.HitFlash = kTrue;
    RecordingDrawing draw;

    DrawShipOutline(game.state, draw, ship);

    // Five calls make the outline and two more the ring: its colour, then the ellipse. The ring
    // therefore comes on top of the finished ship.
    ASSERT_EQ(draw.calls.size(), 7u);
    ExpectColour(draw.calls[5], 0x00FF00);
    EXPECT_EQ(draw.calls[6].kind, DrawKind::Ellipse);
    // The box reaches 11 from the centre on each side, 100 - 11 = 89 to 100 + 11 = 111, which
    // leaves the 10-pixel corners inside it.
    EXPECT_EQ(draw.calls[6].a, 89);
    EXPECT_EQ(draw.calls[6].b, 89);
    EXPECT_EQ(draw.calls[6].c, 111);
    EXPECT_EQ(draw.calls[6].d, 111);
    EXPECT_EQ(game.state.Players[0].HitFlash, kTrue);

    draw.calls.clear();
    // A second draw without a simulation step must show the ring again; clearing the flag while
    // drawing would lose it after one frame.
    DrawShipOutline(game.state, draw, game.state.Players[0]);
    EXPECT_EQ(draw.Of(DrawKind::Ellipse).size(), 1u);

    // Once the flag is off, the outline is drawn without a ring.
    game.state.Players[0].HitFlash = kFalse;
    draw.calls.clear();
    DrawShipOutline(game.state, draw, game.state.Players[0]);
    EXPECT_TRUE(draw.Of(DrawKind::Ellipse).empty());
}

TEST(DrawShipOutline, TheHitRingBoxRoundsHalvesToEven) {
    ScriptedGame game;
    PlayerRecord& ship = AddShip(game, 0, 100.5f, 101.5f, 0);
    ship.HitFlash = kTrue;
    RecordingDrawing draw;

    DrawShipOutline(game.state, draw, ship);

    const auto rings = draw.Of(DrawKind::Ellipse);
    ASSERT_EQ(rings.size(), 1u);
    // Both left and top end at 90, one rounded up and the other down. Rounding halves always
    // upwards would give 91 for the top and 113 for the bottom.
    EXPECT_EQ(rings[0].a, 90);   // 89.5
    EXPECT_EQ(rings[0].b, 90);   // 90.5
    EXPECT_EQ(rings[0].c, 112);  // 111.5
    EXPECT_EQ(rings[0].d, 112);  // 112.5
}

TEST(DrawShipOutline, WorksOnTheTableRecordWithTheSameId) {
    ScriptedGame game;
    AddShip(game, 0, 100, 100, 0);
    // This is a real copy, not a reference, so the changes below make it and the table record
    // differ in both position and flag.
    PlayerRecord copy = game.state.Players[0];
    copy.X = 500;  // a stale copy: the table's record is the one drawn
    game.state.Players[0].HitFlash = kTrue;
    RecordingDrawing draw;

    // The argument serves to find the record by its id; position and flag are then read from the
    // table.
    DrawShipOutline(game.state, draw, copy);

    ExpectLine(draw.Of(DrawKind::Line)[0], 100, 90, 109, 105);
    const auto rings = draw.Of(DrawKind::Ellipse);
    ASSERT_EQ(rings.size(), 1u) << "the table record's flag counts, not the copy's";
    // The ring starts at 100 - 11 = 89. With the copy's position it would start at 489.
    EXPECT_EQ(rings[0].a, 89);
}

TEST(DrawShipOutline, APositionNoPixelCanHoldDrawsNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN and the infinities have no whole number, and 1e30 and -3e9 lie outside the 32-bit range
    // that line coordinates use. Converting such values to an integer is undefined in C++, so they
    // have to be caught beforehand.
    for (const float bad : {nan, inf, -inf, 1e30f, -3e9f}) {
        ScriptedGame game;
        PlayerRecord& ship = AddShip(game, 0, bad, 100, 0);
        // The hit is set so that the ring's own coordinates are tested as well as the outline's.
        ship.HitFlash = kTrue;
        RecordingDrawing draw;

        DrawShipOutline(game.state, draw, ship);

        // Lines and ellipses are what is forbidden here; a colour call without a shape would still
        // pass.
        EXPECT_TRUE(draw.Of(DrawKind::Line).empty()) << bad;
        EXPECT_TRUE(draw.Of(DrawKind::Ellipse).empty()) << bad;
    }
}

TEST(DrawShips, TheLabelIsTheTrimmedNameCentredByItsMeasuredWidth) {
    ScriptedGame game;
    AddShip(game, 0, 100, 100, 0, "  Bob");  // held as "  Bob" + 15 spaces
    RecordingDrawing draw;
    draw.charWidth = 7;  // "Bob" is 21 wide; half of it cut towards zero is 10

    DrawShips(game.state, draw);

    // The name is trimmed before it is measured. Measuring the held 20 characters would give 140
    // pixels and push the label far to the left.
    ASSERT_EQ(draw.measured, std::vector<std::string>{"Bob"});
    const auto texts = draw.Of(DrawKind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Bob");
    // The label starts half its width left of the ship, 100 - 10 = 90, and 32 above its centre,
    // 100 - 32 = 68.
    EXPECT_EQ(texts[0].a, 90);
    EXPECT_EQ(texts[0].b, 68);
    EXPECT_EQ(texts[0].colour, 0x00FF00u);
}

// The three-letter name stays the same in these cases, so charWidth alone sets the measured width.
struct LabelCase {
    float x, y;
    float charWidth;
    int labelX, labelY;
};

void PrintTo(const LabelCase& c, std::ostream* out) {
    *out << "ship at (" << c.x << ", " << c.y << "), " << c.charWidth << " px a character";
}

class LabelPlace : public ::testing::TestWithParam<LabelCase> {};

TEST_P(LabelPlace, WidthAndPositionRoundHalvesToEven) {
    const LabelCase& c = GetParam();
    ScriptedGame game;
    AddShip(game, 0, c.x, c.y, 0, "Bob");
    RecordingDrawing draw;
    // A fractional width per character makes the total land on a half, which shows how the width
    // is rounded before it is halved.
    draw.charWidth = c.charWidth;

    DrawShips(game.state, draw);

    const auto texts = draw.Of(DrawKind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].a, c.labelX);
    EXPECT_EQ(texts[0].b, c.labelY);
}

// The width is rounded first, then halved, then taken from the ship's x. For 7.5 the steps are
// 22.5, 22, 11 and 100 - 11 = 89. The last case gives y 10 - 32 = -22, and a label above the
// window is still written.
INSTANTIATE_TEST_SUITE_P(
    Widths, LabelPlace,
    ::testing::Values(LabelCase{100, 100, 7, 90, 68},
                      LabelCase{100, 100, 6.5f, 90, 68},     // 19.5 -> 20 -> 10
                      LabelCase{100, 100, 7.5f, 89, 68},     // 22.5 -> 22 -> 11
                      LabelCase{100.5f, 100.5f, 7, 90, 68},  // 90.5 -> 90, 68.5 -> 68
                      LabelCase{101.5f, 101.5f, 7, 92, 70},  // 91.5 -> 92, 69.5 -> 70
                      LabelCase{10, 10, 7, 0, -22}));        // above the top edge

TEST(DrawShips, ANameOfOnlySpacesWritesNothing) {
    ScriptedGame game;
    // An empty name is held as 20 spaces, so trimming leaves nothing to show.
    AddShip(game, 0, 100, 100, 0, "");
    RecordingDrawing draw;

    DrawShips(game.state, draw);

    // Passes both when no text call is made and when one is made with an empty string.
    for (const DrawCall& text : draw.Of(DrawKind::Text)) EXPECT_EQ(text.text, "");
}

TEST(DrawShips, DrawsEveryShipInTableOrderEachFollowedByItsLabel) {
    ScriptedGame game;
    AddShip(game, 0, 100, 100, 0, "Ann");
    AddShip(game, 1, 300, 200, 0, "Cy");
    RecordingDrawing draw;

    DrawShips(game.state, draw);

    std::vector<DrawKind> kinds;
    for (const DrawCall& call : draw.calls) kinds.push_back(call.kind);
    // One classic ship makes five outline calls and then its text. Two such groups in a row rule
    // out drawing all ships first and the labels afterwards.
    const std::vector<DrawKind> shipThenLabel = {DrawKind::Colour, DrawKind::Line, DrawKind::Line,
                                                 DrawKind::Colour, DrawKind::Line, DrawKind::Text};
    std::vector<DrawKind> expected = shipThenLabel;
    expected.insert(expected.end(), shipThenLabel.begin(), shipThenLabel.end());
    EXPECT_EQ(kinds, expected);
    EXPECT_EQ(draw.calls[5].text, "Ann");
    // The second group starts at index 6 with its colour, so index 7 is its first line, which
    // begins at the nose.
    EXPECT_EQ(draw.calls[7].a, 300);  // the second ship's nose
    EXPECT_EQ(draw.calls[11].text, "Cy");
}

TEST(DrawShips, ALabelOutsideTheSixteenBitRangeIsNotWritten) {
    ScriptedGame game;
    // DrawTextAt takes 16-bit coordinates, whose top is 32767. A label near 40000 would wrap to a
    // wrong place if it were simply narrowed. Lines take 32-bit coordinates, so this limit is the
    // label's own.
    AddShip(game, 0, 40000, 100, 0);
    AddShip(game, 1, std::numeric_limits<float>::quiet_NaN(), 100, 0);
    RecordingDrawing draw;

    DrawShips(game.state, draw);

    EXPECT_TRUE(draw.Of(DrawKind::Text).empty());
}

// The sprite engine: the own ship's image tinted cyan, any other untinted, each turned to its
// heading and followed by its label in the sprite engine's green.
TEST(DrawShips, TheSpriteEngineDrawsEachShipsImageThenItsLabel) {
    ScriptedGame game;
    AddShip(game, 0, 100, 100, 0);
    AddShip(game, 5, 300, 200, 1.5f);
    RecordingDrawing draw(/*classic=*/false);

    DrawShips(game.state, draw);

    // Two calls a ship, image and label. The tint travels in the vertices, so no colour call is
    // expected.
    ASSERT_EQ(draw.calls.size(), 4u);
    EXPECT_EQ(draw.calls[0].kind, DrawKind::Quad);
    EXPECT_EQ(draw.calls[0].texture, SpriteTexture::TexShip);
    QuadVertices own;
    // The expected corners come from BuildQuad with the same arguments, which allows exact
    // comparison of floats. The 16 is the distance from the centre to a corner, not the side of
    // the square.
    BuildQuad(own, 100, 100, 16, 0, 0xFF00FFFF);
    EXPECT_EQ(draw.calls[0].quad[1].x, own[1].x);
    EXPECT_EQ(draw.calls[0].quad[1].y, own[1].y);
    EXPECT_EQ(draw.calls[0].quad[0].diffuse, 0xFF00FFFFu);
    EXPECT_EQ(draw.calls[1].kind, DrawKind::Text);
    EXPECT_EQ(draw.calls[1].colour, 0xFF00B000u);

    EXPECT_EQ(draw.calls[2].texture, SpriteTexture::TexShip3);
    QuadVertices other;
    BuildQuad(other, 300, 200, 16, 1.5f, 0xFFFFFFFF);
    // All four corners are compared because this ship is turned: a wrong heading would move them
    // even with the right centre.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(draw.calls[2].quad[k].x, other[k].x) << k;
        EXPECT_EQ(draw.calls[2].quad[k].y, other[k].y) << k;
        EXPECT_EQ(draw.calls[2].quad[k].diffuse, 0xFFFFFFFFu) << k;
    }
    EXPECT_EQ(draw.calls[3].kind, DrawKind::Text);
}

// The sprite engine shows a hit as a tone, which the simulation starts: drawing a hit ship draws
// nothing extra, sounds nothing and lets no window event in.
TEST(DrawShips, TheSpriteEngineDrawsAHitShipAsAnyOther) {
    ScriptedGame game;
    // Both the own ship and another are hit, so neither of the two images may bring in extra
    // output.
    AddShip(game, 0, 100, 100, 0).HitFlash = kTrue;
    AddShip(game, 5, 300, 200, 0).HitFlash = kTrue;
    RecordingDrawing draw(/*classic=*/false);

    DrawShips(game.state, draw);

    // The tone and window services record their calls, so an empty list and a zero count show that
    // drawing reached neither.
    EXPECT_TRUE(game.tone.tones.empty());
    EXPECT_EQ(game.window.doEventsCalls, 0);
    EXPECT_TRUE(draw.Of(DrawKind::Ellipse).empty());
    EXPECT_EQ(draw.Of(DrawKind::Quad).size(), 2u);
    EXPECT_EQ(draw.Of(DrawKind::Text).size(), 2u);
    EXPECT_EQ(game.state.Players[0].HitFlash, kTrue);
    EXPECT_EQ(game.state.Players[1].HitFlash, kTrue);
}

// Puts a bullet straight into the table with course 0 and owner 0, bypassing whatever firing would
// do.
void AddBulletAt(ScriptedGame& game, float x, float y, int32_t expires) {
    game.state.Bullets.push_back(BulletRecord{x, y, 5, 0, expires, 0});
}

TEST(DrawBullets, EachBulletIsAWhiteRingRoundedHalvesToEven) {
    ScriptedGame game;
    AddBulletAt(game, 100, 100, game.clock.now + 10);
    AddBulletAt(game, 101, 101, game.clock.now + 10);
    RecordingDrawing draw;

    DrawBullets(game.state, draw);

    // The colour is set once for both bullets, followed by one ellipse each.
    ASSERT_EQ(draw.calls.size(), 3u);
    ExpectColour(draw.calls[0], 0xFFFFFF);
    const std::vector<std::array<int, 4>> boxes = {
        {draw.calls[1].a, draw.calls[1].b, draw.calls[1].c, draw.calls[1].d},
        {draw.calls[2].a, draw.calls[2].b, draw.calls[2].c, draw.calls[2].d}};
    // The ring reaches 2.5 from its centre. Around 100 the edges 97.5 and 102.5 round to 98 and
    // 102; around 101 the edges 98.5 and 103.5 round to 98 and 104. So the ring is 4 or 6 pixels
    // wide depending on the position.
    EXPECT_EQ(boxes[0], (std::array<int, 4>{98, 98, 102, 102}));
    EXPECT_EQ(boxes[1], (std::array<int, 4>{98, 98, 104, 104}));
}

TEST(DrawBullets, ABulletAtAPositionNoPixelCanHoldIsSkipped) {
    ScriptedGame game;
    // One bullet has a bad x and the next a bad y, so both coordinates have to be checked. The
    // good bullet comes last to show that the loop carries on after skipping.
    AddBulletAt(game, std::numeric_limits<float>::quiet_NaN(), 100, game.clock.now);
    AddBulletAt(game, 100, -1e20f, game.clock.now);
    AddBulletAt(game, 50, 50, game.clock.now);
    RecordingDrawing draw;

    DrawBullets(game.state, draw);

    const auto rings = draw.Of(DrawKind::Ellipse);
    ASSERT_EQ(rings.size(), 1u);
    // 50 - 2.5 = 47.5 goes to the even 48, which identifies the ring as the third bullet's.
    EXPECT_EQ(rings[0].a, 48);
}

// Sprite bullets: each turned to its course, the hosting player's (Owner 0) with TexBullet2 and
// everybody else's with TexBullet, in table order. Expiry is the simulation's: drawing shows what
// the table holds.
TEST(DrawBullets, TheSpriteEngineDrawsEachBulletsImageByItsOwner) {
    ScriptedGame game;
    // Owner 3 stands first, so the expected order of images follows the table and not the owners'
    // ids. Both bullets expire at the current tick and are drawn all the same.
    game.state.Bullets.push_back(BulletRecord{10, 20, 5, 0.5f, game.clock.now, 3});
    game.state.Bullets.push_back(BulletRecord{30, 40, 5, 2.0f, game.clock.now, 0});
    RecordingDrawing draw(/*classic=*/false);

    DrawBullets(game.state, draw);

    ASSERT_EQ(draw.calls.size(), 2u);
    EXPECT_EQ(draw.calls[0].kind, DrawKind::Quad);
    EXPECT_EQ(draw.calls[0].texture, SpriteTexture::TexBullet);
    EXPECT_EQ(draw.calls[1].texture, SpriteTexture::TexBullet2);
    QuadVertices expected;
    // Bullets use 4 as the distance from centre to corner, a quarter of a ship's, and opaque
    // white, which leaves the image's colours unchanged.
    BuildQuad(expected, 30, 40, 4, 2.0f, 0xFFFFFFFF);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(draw.calls[1].quad[k].x, expected[k].x) << k;
        EXPECT_EQ(draw.calls[1].quad[k].y, expected[k].y) << k;
        EXPECT_EQ(draw.calls[1].quad[k].diffuse, 0xFFFFFFFFu) << k;
    }
}

}  // namespace
}  // namespace voidrun
