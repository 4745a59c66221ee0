// The field's scale and place in the window, and the lines that mark its edge.
#include "render/field_placement.h"

#include <algorithm>
#include <cmath>

namespace voidrun {

FieldPlacement PlaceField(int windowWidth, int windowHeight, int fieldWidth, int fieldHeight) {
    FieldPlacement placement;
    if (windowWidth <= 0 || windowHeight <= 0 || fieldWidth <= 0 || fieldHeight <= 0) {
        return placement;
    }
    // The side that fits exactly is taken as it is, so a window of the field's own shape has no
    // bar at all; the other side is rounded to the nearest pixel.
    PixelBox& field = placement.field;
    if (static_cast<int64_t>(windowWidth) * fieldHeight <=
        static_cast<int64_t>(windowHeight) * fieldWidth) {
        field.width = windowWidth;
        field.height = static_cast<int>(
            std::lround(static_cast<double>(windowWidth) * fieldHeight / fieldWidth));
    } else {
        field.height = windowHeight;
        field.width = static_cast<int>(
            std::lround(static_cast<double>(windowHeight) * fieldWidth / fieldHeight));
    }
    field.width = std::clamp(field.width, 1, windowWidth);
    field.height = std::clamp(field.height, 1, windowHeight);
    field.x = (windowWidth - field.width) / 2;
    field.y = (windowHeight - field.height) / 2;
    placement.pixelForPixel = windowWidth == fieldWidth && windowHeight == fieldHeight;
    const int right = field.x + field.width;
    const int bottom = field.y + field.height;
    if (field.x > 0) placement.edges.push_back({field.x - 1, field.y, 1, field.height});
    if (right < windowWidth) placement.edges.push_back({right, field.y, 1, field.height});
    if (field.y > 0) placement.edges.push_back({field.x, field.y - 1, field.width, 1});
    if (bottom < windowHeight) placement.edges.push_back({field.x, bottom, field.width, 1});
    return placement;
}

}  // namespace voidrun
