// Number texts of the head-up display, written without the C library's locale-dependent printf.
#include "render/number_texts.h"

#include <cmath>
#include <cstdio>
#include <locale>

namespace voidrun {

std::string CountText(int value) {
    return std::to_string(value);
}

std::string ShieldsText(float shields) {
    const double whole = std::trunc(static_cast<double>(shields));
    if (!std::isfinite(whole)) return "0";
    // Whole numbers of any float size print exactly; adding 0.0 turns -0 (from -0.5) into 0.
    char digits[64];
    const int length = std::snprintf(digits, sizeof digits, "%.0f", whole + 0.0);
    return std::string(digits, length > 0 ? static_cast<std::size_t>(length) : 0);
}

std::string RateText(int16_t rate) {
    std::string text = rate < 0 ? "" : " ";
    text += std::to_string(rate);
    return text;
}

std::string RatioText(int16_t kills, int16_t deaths, char decimalPoint) {
    if (deaths <= 0) return CountText(kills) + " to 0";
    const float ratio = static_cast<float>(static_cast<double>(kills) / deaths);
    if (ratio == 0) return std::string("0 to ").append(CountText(deaths));
    // "##0.00": two decimals, rounded with halves away from zero as display formats round. A float
    // times 100 is exact in double, so 0.125 really is a half and gives 0.13.
    const long long hundredths = std::llround(static_cast<double>(ratio) * 100);
    const long long magnitude = hundredths < 0 ? -hundredths : hundredths;
    std::string text = hundredths < 0 ? "-" : "";
    text += std::to_string(magnitude / 100);
    text += decimalPoint;
    const long long cents = magnitude % 100;
    text += static_cast<char>('0' + cents / 10);
    text += static_cast<char>('0' + cents % 10);
    return text + " to 1";
}

char UserDecimalPoint() {
    static const char point = [] {
        try {
            // The environment's locale, read without changing the program's global one.
            return std::use_facet<std::numpunct<char>>(std::locale("")).decimal_point();
        } catch (const std::exception&) {
            return '.';
        }
    }();
    return point;
}

}  // namespace voidrun
