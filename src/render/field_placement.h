// Where the 800 x 600 field lies in a window of any size: scaled to fit, its shape kept, centred.
#pragma once

#include <cstdint>
#include <vector>

namespace voidrun {

// The colour of the lines that mark the field's edge, 0xRRGGBB: a dim grey that stands apart
// from the black bars without drawing the eye from the game.
constexpr uint32_t kFieldEdgeRgb = 0x505050;

// A rectangle of window pixels.
struct PixelBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelBox&) const = default;
};

struct FieldPlacement {
    PixelBox field;               // the field's picture, scaled
    std::vector<PixelBox> edges;  // thin lines just outside the field where bars lie beside it
    // The window is the field's own size: nothing is scaled and no bar shows.
    bool pixelForPixel = false;
};

// The field of `fieldWidth` x `fieldHeight` scaled into a window of `windowWidth` x
// `windowHeight` by the largest factor that fits it whole, and centred; black bars fill the rest
// and a line one pixel wide marks each side of the field that a bar lies against.
FieldPlacement PlaceField(int windowWidth, int windowHeight, int fieldWidth, int fieldHeight);

}  // namespace voidrun
