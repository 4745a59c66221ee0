// The INI format's lines and lookups, and INIClass's whole-file reads and renamed writes.
#include "lobby/ini_file.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "lobby/settings_file.h"
#include "net/http_client.h"

namespace voidrun {
namespace {

// Finds and changes single key=value entries in INI text and keeps that text in a file. A read
// loads the whole file, splits it into lines, finds the section's span, then the key inside it,
// and turns the raw value into text or a number. A write takes the same path, builds a complete
// new text around the one changed entry and renames it over the old file. The lookups work on
// views into the loaded text, so that text has to outlive them. Nothing is kept between calls
// except the counter that names temporary files.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Lengths are compared first, so names of different length are rejected without building two
// lowered copies.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && LowerCase1252(std::string(a)) == LowerCase1252(std::string(b));
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The section name of a "[name]" line; nullopt for any other line.
std::optional<std::string_view> SectionName(std::string_view text) {
    text = Trim(text);
    if (text.empty() || text.front() != '[') return std::nullopt;
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // Whatever follows the first "]" is ignored, and blanks inside the brackets do not count: "[ a
    // ] x" names "a".
    return Trim(text.substr(1, close - 1));
}

// The key of a "key=value" line, and its raw value; nullopt for any other line.
std::optional<std::pair<std::string_view, std::string_view>> KeyLine(std::string_view text) {
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view key = Trim(text.substr(0, equals));
    if (key.empty()) return std::nullopt;
    // Only the first "=" separates, so "a=b=c" gives key "a" and value "b=c". The value stays
    // untrimmed here; AsRead cleans it.
    return std::pair{key, text.substr(equals + 1)};
}

// A raw value as the profile functions hand it over.
std::string AsRead(std::string_view raw) {
    raw = Trim(raw);
    // The size check keeps a lone quote character from being taken as both ends of a pair. Blanks
    // inside the quotes survive, because trimming happens before the quotes go.
    if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') &&
        raw.back() == raw.front()) {
        raw = raw.substr(1, raw.size() - 2);
    }
    return std::string(raw);
}

int16_t HeldTo16Bits(int32_t value) {
    return static_cast<int16_t>(std::clamp<int32_t>(value, std::numeric_limits<int16_t>::min(),
                                                    std::numeric_limits<int16_t>::max()));
}

}  // namespace

IniText::IniText(std::string_view contents) {
    if (contents.starts_with(kByteOrderMark)) {
        byteOrderMark_ = true;
        contents.remove_prefix(kByteOrderMark.size());
    }
    while (!contents.empty()) {
        const std::size_t at = contents.find_first_of("\r\n");
        if (at == std::string_view::npos) {
            lines_.push_back({std::string(contents), ""});
            break;
        }
        const std::size_t endLength = contents.substr(at).starts_with("\r\n") ? 2 : 1;
        lines_.push_back(
            {std::string(contents.substr(0, at)), std::string(contents.substr(at, endLength))});
        contents.remove_prefix(at + endLength);
    }
    lineEnd_ = !lines_.empty() && !lines_.front().end.empty() ? lines_.front().end : "\n";
}

std::optional<IniText::Span> IniText::FindSection(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const std::optional<std::string_view> name = SectionName(lines_[i].text);
        if (!name || !SameName(*name, section)) continue;
        std::size_t end = i + 1;
        while (end < lines_.size() && !SectionName(lines_[end].text)) ++end;
        return Span{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> IniText::FindKey(const Span& span, std::string_view key) const {
    for (std::size_t i = span.header + 1; i < span.end; ++i) {
        const auto entry = KeyLine(lines_[i].text);
        if (entry && SameName(entry->first, key)) return i;
    }
    return std::nullopt;
}

std::optional<std::string> IniText::Find(std::string_view section, std::string_view key) const {
    const std::optional<Span> span = FindSection(section);
    if (!span) return std::nullopt;
    const std::optional<std::size_t> at = FindKey(*span, key);
    if (!at) return std::nullopt;
    return AsRead(KeyLine(lines_[*at].text)->second);
}

void IniText::Set(std::string_view section, std::string_view key, std::string_view value) {
    std::string entry = std::string(key) + "=" + std::string(value);
    std::replace_if(
        entry.begin(), entry.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');

    std::vector<Line> added;  // the lines that go in at `at`
    std::size_t at = lines_.size();
    if (const std::optional<Span> span = FindSection(section)) {
        if (const std::optional<std::size_t> keyAt = FindKey(*span, key)) {
            lines_[*keyAt].text = std::move(entry);
            return;
        }
        at = span->end;
        while (at > span->header + 1 && Trim(lines_[at - 1].text).empty()) --at;
    } else {
        added.push_back({"[" + std::string(section) + "]", lineEnd_});
    }
    added.push_back({std::move(entry), lineEnd_});
    // The last line may have had no line end (or half of one); it gets one before anything that
    // goes after it.
    if (at == lines_.size() && !lines_.empty()) {
        std::string& lastEnd = lines_.back().end;
        if (lastEnd.empty() || (lastEnd == "\r" && lineEnd_ == "\r\n")) lastEnd = lineEnd_;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at),
                  std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
}

std::string IniText::Text() const {
    std::size_t size = byteOrderMark_ ? kByteOrderMark.size() : 0;
    for (const Line& line : lines_) size += line.text.size() + line.end.size();
    std::string out;
    out.reserve(size);
    if (byteOrderMark_) out.append(kByteOrderMark);
    for (const Line& line : lines_) out.append(line.text).append(line.end);
    return out;
}

std::optional<std::string> FindProfileValue(std::string_view contents, std::string_view section,
                                            std::string_view key) {
    return IniText(contents).Find(section, key);
}

std::string SetProfileValue(std::string_view contents, std::string_view section,
                            std::string_view key, std::string_view value) {
    IniText text(contents);
    text.Set(section, key, value);
    return text.Text();
}

namespace {

// The leading decimal number of `text` (blanks and a sign allowed, held to +-2^32); nullopt when
// it does not begin with one.
std::optional<int64_t> LeadingNumber(const std::string& text) {
    std::string_view digits = Trim(text);
    bool negative = false;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    int64_t value = 0;
    bool any = false;
    for (char c : digits) {
        if (c < '0' || c > '9') break;
        any = true;
        // The cap is applied after each digit, so a long run of digits cannot overflow. It lies
        // beyond the 16-bit and 32-bit limits, so a capped number still fails the callers' range
        // checks.
        value = std::min<int64_t>(value * 10 + (c - '0'), int64_t{1} << 32);
    }
    if (!any) return std::nullopt;
    return negative ? -value : value;
}

}  // namespace

int16_t ProfileNumber(const std::optional<std::string>& text, int32_t errReturn) {
    if (!text) return HeldTo16Bits(errReturn);
    const std::optional<int64_t> value = LeadingNumber(*text);
    if (!value) return 0;
    // A number that a 16-bit value cannot hold is of no use to any caller: like a missing key.
    if (*value < std::numeric_limits<int16_t>::min() ||
        *value > std::numeric_limits<int16_t>::max()) {
        // With "70000" in the file and 40000 as `errReturn`, the result is 32767.
        return HeldTo16Bits(errReturn);
    }
    return static_cast<int16_t>(*value);
}

int32_t ProfileLongNumber(const std::optional<std::string>& text, int32_t errReturn) {
    if (!text) return errReturn;
    const std::optional<int64_t> value = LeadingNumber(*text);
    if (!value) return 0;
    if (*value < std::numeric_limits<int32_t>::min() ||
        *value > std::numeric_limits<int32_t>::max()) {
        return errReturn;
    }
    return static_cast<int32_t>(*value);
}

void INIClass::WriteVar(const std::string& VarName, int32_t Value) const {
    WriteString(VarName, std::to_string(Value));
}

namespace {

// The file's values as a reader sees them: a file that is missing, cannot be read or is too
// large has none.
IniText ReadableText(const std::string& path) {
    SettingsFileRead file = ReadSettingsFile(path);
    return IniText(file.status == SettingsFileRead::Status::Read ? file.contents : "");
}

}  // namespace

int16_t INIClass::ReadVar(const std::string& VarName, int32_t ErrReturn) const {
    return ProfileNumber(ReadableText(FileName).Find(VarGroup, VarName), ErrReturn);
}

int32_t INIClass::ReadLong(const std::string& VarName, int32_t ErrReturn) const {
    return ProfileLongNumber(ReadableText(FileName).Find(VarGroup, VarName), ErrReturn);
}

void INIClass::WriteString(const std::string& VarName, const std::string& Value) const {
    SettingsFileRead file = ReadSettingsFile(FileName);
    // A file that is there but cannot be read (or is refused) must not be replaced by one with a
    // single key.
    if (file.status != SettingsFileRead::Status::Read &&
        file.status != SettingsFileRead::Status::Missing) {
        return;
    }
    IniText text(file.contents);
    text.Set(VarGroup, VarName, Value);
    std::string ignored;
    ReplaceSettingsFile(FileName, text.Text(), ignored);
}

std::string INIClass::ReadString(const std::string& VarName, const std::string& ErrReturn) const {
    return ProfileText(ReadableText(FileName).Find(VarGroup, VarName), ErrReturn);
}

std::string ProfileText(const std::optional<std::string>& text, std::string_view errReturn) {
    std::string value;
    if (text) {
        value = *text;
    } else {
        while (!errReturn.empty() && IsBlank(errReturn.back())) errReturn.remove_suffix(1);
        value = std::string(errReturn);
    }
    if (value.size() > kMaxProfileText) value.resize(kMaxProfileText);
    return value;
}

}  // namespace voidrun
