// The settings file's INI format: the text held as its lines, its lookups and changes, and
// INIClass, which reads and writes single values of a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voidrun {

// A text value read back holds at most this many characters; a longer one is cut.
constexpr std::size_t kMaxProfileText = 259;

// INI text held as its lines, so that many values can be looked up and changed with one parse.
// Lines end in a line feed, a carriage return and line feed, or a lone carriage return; a UTF-8
// byte order mark at the start is passed over and kept. Every line that is not changed comes back
// as it was, with its own line end.
class IniText {
  public:
    explicit IniText(std::string_view contents = {});
    // FindProfileValue on this text.
    std::optional<std::string> Find(std::string_view section, std::string_view key) const;
    // SetProfileValue on this text.
    void Set(std::string_view section, std::string_view key, std::string_view value);
    // The whole text as it now stands.
    std::string Text() const;

  private:
    struct Line {
        std::string text;  // without its line end
        std::string end;   // "\n", "\r\n", "\r", or empty for a last line without one
    };
    struct Span {
        std::size_t header;  // the section's "[name]" line
        std::size_t end;     // one past its last line
    };
    std::optional<Span> FindSection(std::string_view section) const;
    std::optional<std::size_t> FindKey(const Span& span, std::string_view key) const;

    bool byteOrderMark_ = false;
    std::vector<Line> lines_;
    std::string lineEnd_;  // what added lines end in: the first line's end
};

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
// The text that a key's value gives: `errReturn` without its trailing blanks when the key is
// missing; at most kMaxProfileText characters either way.
std::string ProfileText(const std::optional<std::string>& text, std::string_view errReturn);

// Reads and writes single values of one INI file. It caches nothing: every read reads the file,
// every write rewrites it whole through a temporary file beside it that is renamed over the old
// one, so the file is always either the old one or the new one. Failures are not reported: a
// missing file reads as missing keys, and a file that cannot be written stays as it was. A file
// over kMaxSettingsFileBytes reads as missing and is never written. For many values at once, read
// the file once into an IniText instead.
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
