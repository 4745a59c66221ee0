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
// Sprite engine colour of the name label, 0xAARRGGBB.
constexpr uint32_t kSpriteNameLabel = 0xFF00B000;

// Drops the expired bullets, then draws each remaining one as a small ring (Classic engine).
void DrawBullets(GameContext& ctx, DrawingOperations& draw);
// Draws every ship in table order, each with its trimmed name centred 32 pixels above it.
void DrawShips(GameContext& ctx, DrawingOperations& draw);
// Classic ship: a triangle in a circle of radius 10, and a green ring (clearing HitFlash) when hit.
void DrawShipOutline(GameContext& ctx, DrawingOperations& draw, const PlayerRecord& player);

}  // namespace voidrun
