// The corners of a turned sprite square, computed in double precision and kept as floats.
#include "render/sprite_quad.h"

#include <cmath>

namespace voidrun {
namespace {

struct Corner {
    double d;  // radians back from the angle to this corner
    float tu;
    float tv;
};

// Bottom left, top left, bottom right, top right of the unturned square; the angles are the
// program's quarter turns with pi taken as 3.14159, as everywhere else in the game.
constexpr std::array<Corner, 4> kCorners{{
    {9.42477 / 4, 0, 1},
    {3.14159 / 4, 0, 0},
    {15.70795 / 4, 1, 1},
    {21.99113 / 4, 1, 0},
}};

}  // namespace

void BuildQuad(QuadVertices& vertices, float cx, float cy, float r, float a, uint32_t colour) {
    for (std::size_t k = 0; k < vertices.size(); ++k) {
        const double angle = static_cast<double>(a) - kCorners[k].d;
        QuadVertex& v = vertices[k];
        v.x =
            static_cast<float>(static_cast<double>(cx) + static_cast<double>(r) * std::sin(angle));
        v.y =
            static_cast<float>(static_cast<double>(cy) - static_cast<double>(r) * std::cos(angle));
        v.z = 0;
        v.rhw = 1.0f;
        v.diffuse = colour;
        v.specular = 0;
        v.tu = kCorners[k].tu;
        v.tv = kCorners[k].tv;
    }
}

}  // namespace voidrun
