// GDI-style rasterizing into a 32-bit pixel area: clear, one-pixel lines and ellipses, text runs.
#include "render/classic_back_buffer.h"

#include <algorithm>
#include <cstring>

namespace voidrun {
namespace {

using Wide = __int128;  // products of two 33-bit coordinate differences

// Smallest integer not below n / d, for d > 0.
Wide CeilDiv(Wide n, Wide d) {
    return n >= 0 ? (n + d - 1) / d : -((-n) / d);
}

}  // namespace

ClassicBackBuffer::ClassicBackBuffer(uint32_t* pixels, int width, int height, int pitch,
                                     PixelLayout layout)
    : pixels_(pixels),
      width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pitch_(pitch),
      layout_(layout),
      pen_(layout.Map(0)) {}

void ClassicBackBuffer::Clear() {
    const uint32_t black = layout_.Map(0);
    if (black == 0 && pitch_ == width_ * 4) {
        std::memset(pixels_, 0, static_cast<std::size_t>(pitch_) * height_);
        return;
    }
    for (int y = 0; y < height_; ++y) std::fill_n(Row(y), width_, black);
}

void ClassicBackBuffer::SetPenColour(uint32_t colour) {
    pen_ = layout_.Map(colour);
}

// Bresenham's line as a closed form: step i along the major axis moves the minor axis by
// round(i * minor / major), halves rounding away from the start. Steps 0 to major - 1 are painted,
// so the end point is not. The closed form lets the clipping jump straight to the first visible
// step, so a line between far-away points costs no more than one across the buffer.
void ClassicBackBuffer::Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const int64_t dx = static_cast<int64_t>(x2) - x1;
    const int64_t dy = static_cast<int64_t>(y2) - y1;
    if (dx == 0 && dy == 0) return;
    const bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    const int64_t majorStart = xMajor ? x1 : y1;
    const int64_t minorStart = xMajor ? y1 : x1;
    const int64_t majorDelta = xMajor ? dx : dy;
    const int64_t minorDelta = xMajor ? dy : dx;
    const int64_t majorSpan = xMajor ? width_ : height_;
    const int64_t minorSpan = xMajor ? height_ : width_;
    const int64_t majorStep = majorDelta < 0 ? -1 : 1;
    const int64_t minorStep = minorDelta < 0 ? -1 : (minorDelta > 0 ? 1 : 0);
    const int64_t b = majorDelta < 0 ? -majorDelta : majorDelta;  // steps to take
    const int64_t a = minorDelta < 0 ? -minorDelta : minorDelta;
    if (majorSpan == 0 || minorSpan == 0) return;

    // Steps whose major coordinate lies in the buffer.
    Wide first = 0;
    Wide last = b - 1;
    if (majorStep > 0) {
        first = std::max<Wide>(first, -majorStart);
        last = std::min<Wide>(last, majorSpan - 1 - majorStart);
    } else {
        first = std::max<Wide>(first, majorStart - (majorSpan - 1));
        last = std::min<Wide>(last, majorStart);
    }
    // Steps whose minor coordinate lies in the buffer: the minor offset f(i) must lie in [low,
    // high].
    if (minorStep == 0) {
        if (minorStart < 0 || minorStart >= minorSpan) return;
    } else {
        const Wide low = minorStep > 0 ? -minorStart : minorStart - (minorSpan - 1);
        const Wide high = minorStep > 0 ? minorSpan - 1 - minorStart : minorStart;
        // f(i) = floor((2ia + b) / 2b); f(i) >= low  <=>  i >= ceil((2b·low - b) / 2a),
        // f(i) <= high  <=>  i < (2b(high + 1) - b) / 2a.
        first = std::max(first, CeilDiv(Wide{2} * b * low - b, Wide{2} * a));
        last = std::min(last, CeilDiv(Wide{2} * b * (high + 1) - b, Wide{2} * a) - 1);
    }
    if (first > last) return;

    const Wide start = Wide{2} * first * a + b;
    int64_t offset = static_cast<int64_t>(start / (Wide{2} * b));
    int64_t remainder = static_cast<int64_t>(start % (Wide{2} * b));
    int64_t major = majorStart + majorStep * static_cast<int64_t>(first);
    for (Wide i = first; i <= last; ++i) {
        const int64_t minor = minorStart + minorStep * offset;
        if (xMajor) {
            Plot(major, minor);
        } else {
            Plot(minor, major);
        }
        major += majorStep;
        remainder += 2 * a;
        if (remainder >= 2 * b) {
            ++offset;
            remainder -= 2 * b;
        }
    }
}

// The ellipse inscribed in the pixels left..right-1, top..bottom-1, after Alois Zingl's integer
// rasterizer for a bounding rectangle: even and odd sizes both come out symmetric and touch all
// four sides of the box.
void ClassicBackBuffer::Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const int64_t boxWidth = static_cast<int64_t>(right) - left;
    const int64_t boxHeight = static_cast<int64_t>(bottom) - top;
    if (boxWidth <= 0 || boxHeight <= 0) return;
    if (boxWidth > kLargestEllipse || boxHeight > kLargestEllipse) return;
    if (right <= 0 || bottom <= 0 || left >= width_ || top >= height_) return;  // all outside

    int64_t x0 = left;
    int64_t x1 = right - 1;
    int64_t y0 = top;
    int64_t y1;
    int64_t a = x1 - x0;
    const int64_t b = boxHeight - 1;
    const int64_t oddHeight = b & 1;
    int64_t dx = 4 * (1 - a) * b * b;
    int64_t dy = 4 * (oddHeight + 1) * a * a;
    int64_t err = dx + dy + oddHeight * a * a;
    y0 += (b + 1) / 2;
    y1 = y0 - oddHeight;
    a *= 8 * a;
    const int64_t b8 = 8 * b * b;
    do {
        Plot(x1, y0);
        Plot(x0, y0);
        Plot(x0, y1);
        Plot(x1, y1);
        const int64_t e2 = 2 * err;
        if (e2 <= dy) {
            ++y0;
            --y1;
            err += dy += a;
        }
        if (e2 >= dx || 2 * err > dy) {
            ++x0;
            --x1;
            err += dx += b8;
        }
    } while (x0 <= x1);
    // A box one or two pixels wide ends the loop before the ends of its long axis are reached.
    while (y0 - y1 <= b) {
        Plot(x0 - 1, y0);
        Plot(x1 + 1, y0++);
        Plot(x0 - 1, y1);
        Plot(x1 + 1, y1--);
    }
}

void ClassicBackBuffer::Blit(const TextRunPixels& run, int x, int y) {
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(static_cast<int64_t>(x) + run.width, width_);
    const int64_t bottom = std::min<int64_t>(static_cast<int64_t>(y) + run.height, height_);
    if (left >= right || top >= bottom || run.pixels == nullptr) return;
    const std::size_t bytes = static_cast<std::size_t>(right - left) * sizeof(uint32_t);
    for (int64_t row = top; row < bottom; ++row) {
        const uint32_t* source =
            run.pixels + static_cast<std::size_t>(row - y) * run.width + (left - x);
        std::memcpy(Row(static_cast<int>(row)) + left, source, bytes);
    }
}

}  // namespace voidrun
