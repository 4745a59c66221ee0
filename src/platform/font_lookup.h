// Finding the file of the game window's font through fontconfig.
#pragma once

#include <string>

namespace voidrun {

// The family of the game window's font; both engines write their texts in it.
constexpr const char* kGameFontFamily = "Verdana";

// Path of fontconfig's best regular-weight match for `family` (the real font when installed,
// else the system's substitute), or of a known fallback file; empty when no font file exists.
std::string FindFontFile(const std::string& family);

}  // namespace voidrun
