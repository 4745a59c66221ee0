// Textured, turned squares of the sprite engine: the vertex, the textures, and the corner maths.
#pragma once

#include <array>
#include <cstdint>

namespace voidrun {

// One corner of a sprite in screen coordinates, as the sprite engine hands it to the renderer.
struct QuadVertex {
    float x = 0;
    float y = 0;
    float z = 0;
    float rhw = 1;
    uint32_t diffuse = 0;  // 0xAARRGGBB, multiplies the texture's colour
    uint32_t specular = 0;
    float tu = 0;
    float tv = 0;
};

// The four corners of one sprite, drawn as a strip of two triangles (0 1 2, then 1 2 3).
using QuadVertices = std::array<QuadVertex, 4>;

// The sprite engine's images, in the order they are loaded.
enum class SpriteTexture { TexShield, TexShip, TexShip3, TexBullet2, TexBullet };
constexpr int kSpriteTextureCount = 5;

// Fills `vertices` with the corners of a square whose corners lie `r` from (cx, cy), turned
// clockwise by `a` radians (0 draws the image upright), every vertex tinted by `colour`.
void BuildQuad(QuadVertices& vertices, float cx, float cy, float r, float a, uint32_t colour);

}  // namespace voidrun
