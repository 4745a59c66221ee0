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

// Draws every bullet: a small ring (Classic engine), or its image turned to its course (sprite
// engine; the host's bullets have their own image).
void DrawBullets(const GameState& state, DrawingOperations& draw);
// Draws every ship in table order, each with its trimmed name centred 32 pixels above it.
void DrawShips(const GameState& state, DrawingOperations& draw);
// Sprite ship: its image turned to its heading, the own one tinted cyan. The engine shows a hit
// as a tone, which the simulation starts; nothing extra is drawn.
void DrawShipSprite(const GameState& state, DrawingOperations& draw, const PlayerRecord& player);
// Classic ship: a triangle in a circle of radius 10, and a green ring while HitFlash is set.
void DrawShipOutline(const GameState& state, DrawingOperations& draw, const PlayerRecord& player);

}  // namespace voidrun
