// Ships, bullets and hits of both engines, and every ship's name label.
#include "render/ship_drawing.h"

#include <cmath>

#include "game/tables.h"
#include "render/pixel_rounding.h"

namespace voidrun {
namespace {

constexpr double kShipRadius = 10;
constexpr double kBulletHalfBox = 2.5;
constexpr double kLabelRise = 32;
constexpr float kShipCornerDistance = 16;
constexpr float kBulletCornerDistance = 4;

struct Pixel {
    int32_t x;
    int32_t y;
};

// The point `radius` from (x, y) along `angle` (0 up, clockwise), rounded; nothing when it does
// not fit a pixel coordinate.
std::optional<Pixel> PointAlong(double x, double y, double angle, double radius) {
    // Screen y grows downwards, hence the minus before the cosine: from (100, 100), angle 0 and
    // radius 10 give (100, 90).
    const auto px = RoundToPixel<int32_t>(x + radius * std::sin(angle));
    const auto py = RoundToPixel<int32_t>(y - radius * std::cos(angle));
    if (!px || !py) return std::nullopt;
    return Pixel{*px, *py};
}

}  // namespace

void DrawBullets(const GameState& state, DrawingOperations& draw) {
    if (!draw.IsClassic()) {
        // One quad serves all bullets. BuildQuad overwrites every field of it, so an engine that
        // defers drawing must copy the vertices before DrawQuad returns.
        QuadVertices quad;
        for (const BulletRecord& bullet : state.Bullets) {
            BuildQuad(quad, bullet.X, bullet.Y, kBulletCornerDistance, bullet.Course,
                      kSpriteUntinted);
            draw.DrawQuad(bullet.Owner == 0 ? SpriteTexture::TexBullet2 : SpriteTexture::TexBullet,
                          quad);
        }
        return;
    }
    draw.SetDrawColour(kClassicBullet);
    for (const BulletRecord& bullet : state.Bullets) {
        const double x = bullet.X;
        const double y = bullet.Y;
        // Each edge is rounded on its own, halves to even, so the ring's size depends on the
        // position: x = 100 gives 98 to 102, four pixels wide, while x = 101 gives 98 to 104, six
        // wide.
        const auto left = RoundToPixel<int32_t>(x - kBulletHalfBox);
        const auto top = RoundToPixel<int32_t>(y - kBulletHalfBox);
        const auto right = RoundToPixel<int32_t>(x + kBulletHalfBox);
        const auto bottom = RoundToPixel<int32_t>(y + kBulletHalfBox);
        // A bullet at a position no pixel can hold is off the field: nothing to draw.
        if (left && top && right && bottom) draw.DrawEllipse(*left, *top, *right, *bottom);
    }
}

void DrawShipOutline(const GameState& state, DrawingOperations& draw, const PlayerRecord& player) {
    const int16_t index = FindPlayer(state, player.Id);
    if (index < 0) return;
    const PlayerRecord& ship = state.Players[index];
    const double x = DrawnX(ship);
    const double y = DrawnY(ship);
    const double heading = ship.Heading;

    const auto nose = PointAlong(x, y, heading, kShipRadius);
    const auto right = PointAlong(x, y, heading + kFullTurn / 3, kShipRadius);
    const auto left = PointAlong(x, y, heading + 2 * kFullTurn / 3, kShipRadius);
    if (nose && right && left) {
        draw.SetDrawColour(ship.Id == state.MyId ? kClassicOwnShipSides : kClassicOtherShipSides);
        draw.DrawLine(nose->x, nose->y, right->x, right->y);
        draw.DrawLine(left->x, left->y, nose->x, nose->y);
        draw.SetDrawColour(kClassicShipBackEdge);
        draw.DrawLine(right->x, right->y, left->x, left->y);
    }

    if (ship.HitFlash != kFalse) {
        const auto ringLeft = RoundToPixel<int32_t>(x - 11);
        const auto ringTop = RoundToPixel<int32_t>(y - 11);
        const auto ringRight = RoundToPixel<int32_t>(x + kShipRadius + 1);
        const auto ringBottom = RoundToPixel<int32_t>(y + kShipRadius + 1);
        if (ringLeft && ringTop && ringRight && ringBottom) {
            draw.SetDrawColour(kClassicHitRing);
            draw.DrawEllipse(*ringLeft, *ringTop, *ringRight, *ringBottom);
        }
    }
}

void DrawShipSprite(const GameState& state, DrawingOperations& draw, const PlayerRecord& player) {
    const int16_t index = FindPlayer(state, player.Id);
    if (index < 0) return;
    const bool own = player.Id == state.MyId;
    const PlayerRecord& ship = state.Players[index];
    QuadVertices quad;
    BuildQuad(quad, DrawnX(ship), DrawnY(ship), kShipCornerDistance, ship.Heading,
              own ? kSpriteOwnShipTint : kSpriteUntinted);
    draw.DrawQuad(own ? SpriteTexture::TexShip : SpriteTexture::TexShip3, quad);
}

void DrawShips(const GameState& state, DrawingOperations& draw) {
    const uint32_t labelColour = draw.IsClassic() ? kClassicNameLabel : kSpriteNameLabel;
    for (const PlayerRecord& ship : state.Players) {
        if (draw.IsClassic()) {
            DrawShipOutline(state, draw, ship);
        } else {
            DrawShipSprite(state, draw, ship);
        }
        const std::string label = TrimSpaces(ship.Name);
        const auto width = RoundToPixel<int32_t>(draw.MeasureText(label));
        if (!width) continue;
        const auto x = RoundToPixel<int16_t>(static_cast<double>(DrawnX(ship)) - *width / 2);
        const auto y = RoundToPixel<int16_t>(static_cast<double>(DrawnY(ship)) - kLabelRise);
        if (x && y) draw.DrawTextAt(label, *x, *y, labelColour);
    }
}

}  // namespace voidrun
