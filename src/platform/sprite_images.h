// The sprite bitmaps: read once, white keyed out, held as 16-bit pixels with one alpha bit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace voidrun {

// An image of the size it was asked for, in ARGB1555: pure white and the padding are 0
// (transparent black), every other pixel has the alpha bit set.
struct SpriteImage {
    int width = 0;
    int height = 0;
    std::vector<uint16_t> pixels;  // width * height, rows top to bottom
};

// Reads the BMP file at `path` into `image` at `width` x `height`: a larger bitmap keeps its
// top-left part, a smaller one is padded with transparent pixels, nothing is scaled. Returns
// false, with `error` saying why, when the file is missing or cannot be read as a bitmap.
bool LoadSpriteImage(const std::string& path, int width, int height, SpriteImage& image,
                     std::string& error);

}  // namespace voidrun
