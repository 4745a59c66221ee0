// The Classic engine's pixel buffer: lines, ellipse outlines and text runs with GDI's rules.
#pragma once

#include <cstdint>

namespace voidrun {

// Where the red, green and blue bytes of a 32-bit pixel sit, and the bits that make it opaque.
struct PixelLayout {
    int redShift = 16;
    int greenShift = 8;
    int blueShift = 0;
    uint32_t opaqueBits = 0;  // the alpha mask of formats that have alpha, else 0

    // The pixel of a Classic colour 0x00BBGGRR.
    uint32_t Map(uint32_t colour) const {
        return ((colour & 0xFFu) << redShift) | (((colour >> 8) & 0xFFu) << greenShift) |
               (((colour >> 16) & 0xFFu) << blueShift) | opaqueBits;
    }
};

// A rendered text: `width` x `height` pixels, already in the buffer's layout, rows packed.
struct TextRunPixels {
    const uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
};

// Draws into 32-bit pixels owned by someone else (a window surface, or memory in the tests).
// Everything is clipped to the buffer's edges; nothing wraps around to the other side.
class ClassicBackBuffer {
  public:
    // `pitch` is the distance between rows in bytes.
    ClassicBackBuffer(uint32_t* pixels, int width, int height, int pitch, PixelLayout layout);

    int Width() const { return width_; }
    int Height() const { return height_; }
    const PixelLayout& Layout() const { return layout_; }

    // Fills the whole buffer with black.
    void Clear();
    // Sets the pen colour (Classic 0x00BBGGRR) of the lines and ellipses that follow.
    void SetPenColour(uint32_t colour);
    // Line from (x1, y1) towards (x2, y2): the first point is painted, the last is not.
    void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // Outline of the ellipse inscribed in the box; left/top included, right/bottom excluded.
    // Boxes wider or higher than kLargestEllipse, and empty boxes, draw nothing.
    void Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // Copies a text run, background included, with its top-left corner at (x, y).
    void Blit(const TextRunPixels& run, int x, int y);
    // The pixel at (x, y), which must lie inside the buffer.
    uint32_t PixelAt(int x, int y) const { return Row(y)[x]; }

    static constexpr int32_t kLargestEllipse = 1 << 15;

  private:
    uint32_t* Row(int y) const {
        return reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(pixels_) +
                                           static_cast<std::ptrdiff_t>(y) * pitch_);
    }
    void Plot(int64_t x, int64_t y) {
        if (static_cast<uint64_t>(x) < static_cast<uint64_t>(width_) &&
            static_cast<uint64_t>(y) < static_cast<uint64_t>(height_)) {
            Row(static_cast<int>(y))[x] = pen_;
        }
    }

    uint32_t* pixels_;
    int width_;
    int height_;
    int pitch_;
    PixelLayout layout_;
    uint32_t pen_;
};

}  // namespace voidrun
