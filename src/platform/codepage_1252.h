// Conversion between the game's 8-bit texts (Windows-1252) and UTF-8 at the platform edge.
#pragma once

#include <string>
#include <string_view>

namespace voidrun {

// `text` (Windows-1252 bytes) as UTF-8; the five unassigned bytes map to U+0081, U+008D, U+008F,
// U+0090 and U+009D.
std::string Cp1252ToUtf8(std::string_view text);
// What of `text` (Windows-1252) a glyph run shows, as UTF-8: the characters below 32 draw nothing
// and are left out.
std::string PrintableUtf8(std::string_view text);
// `text` (UTF-8) as Windows-1252; a character outside the code page, or a malformed byte, gives
// '?'.
std::string Utf8ToCp1252(std::string_view text);

}  // namespace voidrun
