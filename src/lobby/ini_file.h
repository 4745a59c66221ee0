// The settings file's INI format, read and written one value at a time by INIClass.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace voidrun {

// A text value read back holds at most this many characters; a longer one is cut.
constexpr std::size_t kMaxProfileText = 259;

// The value of `key` in the first section named `section` of INI text `contents`, as the
// private-profile functions give it: blanks around it removed, and one pair of matching quotes
// around it too. Section and key names are compared without regard to case. nullopt when the
// section or the key is missing. The value is not cut.
std::optional<std::string> FindProfileValue(std::string_view contents, std::string_view section,
                                            std::string_view key);
// `contents` with `key` of `section` set to `value`: an existing key line is replaced where it
// stands, a missing key goes after the section's last line, a missing section at the end of the
// text. Every other line stays as it was. Line breaks inside `value` become spaces.
std::string SetProfileValue(std::string_view contents, std::string_view section,
                            std::string_view key, std::string_view value);
// The 16-bit number that a key's text gives: an optional sign and the decimal digits that follow,
// 0 when the text does not begin with a number. `errReturn` (held to 16 bits) when the key is
// missing, and when the number lies outside -32768 to 32767.
int16_t ProfileNumber(const std::optional<std::string>& text, int32_t errReturn);
// ProfileNumber held to 32 bits: a number outside them reads as `errReturn`.
int32_t ProfileLongNumber(const std::optional<std::string>& text, int32_t errReturn);

// Reads and writes single values of one INI file. It caches nothing: every read reads the file,
// every write rewrites it whole through a temporary file beside it that is renamed over the old
// one, so the file is always either the old one or the new one. Failures are not reported: a
// missing file reads as missing keys, and a file that cannot be written stays as it was.
class INIClass {
  public:
    std::string FileName;  // full path of the file
    std::string VarGroup;  // the section that the following reads and writes address

    // Writes the decimal text of `Value` as the value of `VarName`, creating what is missing.
    void WriteVar(const std::string& VarName, int32_t Value) const;
    // The number that the key's text gives (see ProfileNumber), `ErrReturn` when it is missing.
    int16_t ReadVar(const std::string& VarName, int32_t ErrReturn) const;
    // ReadVar for a 32-bit number (ProfileLongNumber), for values that outgrow 16 bits, such as a
    // window's place on a second screen.
    int32_t ReadLong(const std::string& VarName, int32_t ErrReturn) const;
    // Writes `Value` as the value of `VarName`, creating what is missing.
    void WriteString(const std::string& VarName, const std::string& Value) const;
    // The key's text, or `ErrReturn` without its trailing blanks when it is missing; at most
    // kMaxProfileText characters either way.
    std::string ReadString(const std::string& VarName, const std::string& ErrReturn) const;
};

}  // namespace voidrun
