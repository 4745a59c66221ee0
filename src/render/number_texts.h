// The number texts of the head-up display: counts, shields, frame rate and kill/death ratio.
#pragma once

#include <cstdint>
#include <string>

namespace voidrun {

// Decimal digits of `value`, a minus sign first when negative ("12", "-3").
std::string CountText(int value);
// `shields` cut towards zero to a whole number, in decimal digits (199.99 -> "199"); "0" when not
// finite.
std::string ShieldsText(float shields);
// `rate` with a space in the place of the sign when it is not negative (57 -> " 57", -1 -> "-1").
std::string RateText(int16_t rate);
// The scoreboard's ratio column: "3 to 0", "0 to 2", "1.50 to 1"; `decimalPoint` separates the
// two decimals of a ratio.
std::string RatioText(int16_t kills, int16_t deaths, char decimalPoint);
// The decimal separator of the user's locale (LC_NUMERIC of the environment); '.' when the
// environment names no usable locale.
char UserDecimalPoint();

}  // namespace voidrun
