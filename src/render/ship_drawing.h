// The playing field's drawing steps: bullets, ships with their name labels, and hit rings.
#pragma once

#include <cstdint>

#include "game/game_state.h"
#include "render/drawing_operations.h"

namespace voidrun {

// Classic colours, 0x00BBGGRR.
constexpr uint32_t kClassicOwnShipSides = 0xFF0000;    // blue
constexpr uint32_t kClassicOtherShipSides = 0x0000FF;  // red
constexpr uint32_t kClassicShipBackEdge = 0xFFFFFF;
constexpr uint32_t kClassicHitRing = 0x00FF00;
constexpr uint32_t kClassicNameLabel = 0x00FF00;
constexpr uint32_t kClassicBullet = 0xFFFFFF;
// Sprite engine colours, 0xAARRGGBB: tints of the images, and the name label.
constexpr uint32_t kSpriteOwnShipTint = 0xFF00FFFF;  // cyan: the image with its red removed
constexpr uint32_t kSpriteUntinted = 0xFFFFFFFF;
constexpr uint32_t kSpriteNameLabel = 0xFF00B000;

// Drops the expired bullets, then draws each remaining one: a small ring (Classic engine), or
// its image turned to its course (sprite engine; the host's bullets have their own image).
void DrawBullets(GameContext& ctx, DrawingOperations& draw);
// Draws every ship in table order, each with its trimmed name centred 32 pixels above it.
void DrawShips(GameContext& ctx, DrawingOperations& draw);
// Sprite ship: its image turned to its heading, the own one tinted cyan; a hit is a short tone
// (600 Hz own ship, 300 Hz others) with the window system run before and after it.
void DrawShipSprite(GameContext& ctx, DrawingOperations& draw, const PlayerRecord& player);
// Classic ship: a triangle in a circle of radius 10, and a green ring (clearing HitFlash) when hit.
void DrawShipOutline(GameContext& ctx, DrawingOperations& draw, const PlayerRecord& player);

}  // namespace voidrun
