// Cutting a text line to the field's width before it is drawn.
#include "render/text_clip.h"

#include <cmath>
#include <cstddef>

namespace voidrun {

std::string FittingPart(const std::string& text, float width, DrawingOperations& draw) {
    if (width <= 0) return {};
    // No more characters can show than the narrowest glyph allows, and one more that the edge
    // cuts through.
    const auto shown = static_cast<std::size_t>(std::ceil(width / kNarrowestGlyphPixels)) + 1;
    std::size_t bound = 0;
    for (std::size_t drawing = 0; bound < text.size() && drawing < shown; ++bound) {
        if (static_cast<unsigned char>(text[bound]) >= 32) ++drawing;
    }
    std::string part = text.substr(0, bound);
    if (draw.MeasureText(part) <= width) return part;
    // The shortest beginning that reaches the edge: the last character it holds is the one the
    // edge cuts through, or ends on it.
    std::size_t shortOf = 0;
    std::size_t reaches = bound;
    while (reaches - shortOf > 1) {
        const std::size_t middle = shortOf + (reaches - shortOf) / 2;
        if (draw.MeasureText(text.substr(0, middle)) >= width) {
            reaches = middle;
        } else {
            shortOf = middle;
        }
    }
    return text.substr(0, reaches);
}

}  // namespace voidrun
