// Turning computed positions into pixel coordinates: round half to even, refuse what does not fit.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace voidrun {

// `value` rounded to the nearest integer, halves to the even neighbour (97.5 -> 98, 102.5 -> 102),
// or nothing when it is NaN, infinite or outside the range of `Int`. The range check comes before
// the conversion, so a wild position from the network never reaches an undefined cast.
template <typename Int>
std::optional<Int> RoundToPixel(double value) {
    // nearbyint rounds in the current rounding mode; the program never leaves round-to-nearest.
    const double rounded = std::nearbyint(value);
    if (!(rounded >= static_cast<double>(std::numeric_limits<Int>::min()) &&
          rounded <= static_cast<double>(std::numeric_limits<Int>::max()))) {
        return std::nullopt;
    }
    return static_cast<Int>(rounded);
}

}  // namespace voidrun
