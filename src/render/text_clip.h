// The part of a text line that the field shows, so that no line costs more than the field's width.
#pragma once

#include <string>

#include "render/drawing_operations.h"

namespace voidrun {

// Fewest pixels any character of the game's font takes that draws (bytes below 32 take none):
// bounds how many of them a width can show before anything is measured.
constexpr float kNarrowestGlyphPixels = 2;

// The beginning of `text` that covers `width` pixels from where it starts, as `draw` measures
// it: every character that shows within them, the one the edge cuts through included; all of
// `text` when it fits. Measures a few beginnings of the text, never more than what fits.
std::string FittingPart(const std::string& text, float width, DrawingOperations& draw);

}  // namespace voidrun
