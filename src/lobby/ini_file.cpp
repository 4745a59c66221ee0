// The INI format's lines and lookups, and INIClass's whole-file reads and renamed writes.
#include "lobby/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <vector>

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

// One line of the file: its text without the line break, and the line break as it was.
struct Line {
    std::string_view text;
    std::string_view end;
};

// Cuts the text so that joining every text and end again gives back the same bytes, which lets a
// write leave other lines untouched. "a=1\r\n" becomes "a=1" and "\r\n". The views point into
// `contents`, which must outlive the result.
std::vector<Line> SplitLines(std::string_view contents) {
    std::vector<Line> lines;
    while (!contents.empty()) {
        const std::size_t newline = contents.find('\n');
        std::string_view line = contents.substr(0, newline);
        std::size_t endLength = newline == std::string_view::npos ? 0 : 1;
        // A carriage return counts as part of the line break only at the end of the line; one in
        // the middle stays in the text.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
            ++endLength;
        }
        lines.push_back({line, contents.substr(line.size(), endLength)});
        contents.remove_prefix(std::min(contents.size(), line.size() + endLength));
    }
    return lines;
}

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

// Where a section's lines lie: its header line, and one past its last line.
struct SectionSpan {
    std::size_t header;
    std::size_t end;
};

// The first section of that name wins; a later one with the same name is not searched. The span
// ends at the next header line or at the end of the text.
std::optional<SectionSpan> FindSection(const std::vector<Line>& lines, std::string_view section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::optional<std::string_view> name = SectionName(lines[i].text);
        if (!name || !SameName(*name, section)) continue;
        std::size_t end = i + 1;
        while (end < lines.size() && !SectionName(lines[end].text)) ++end;
        return SectionSpan{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> FindKey(const std::vector<Line>& lines, const SectionSpan& span,
                                   std::string_view key) {
    for (std::size_t i = span.header + 1; i < span.end; ++i) {
        const auto entry = KeyLine(lines[i].text);
        if (entry && SameName(entry->first, key)) return i;
    }
    return std::nullopt;
}

// nullopt means the file could not be read, and `missing` tells whether that is because it does
// not exist. An empty file is a success with empty contents.
std::optional<std::string> ReadWholeFile(const std::string& path, bool& missing) {
    missing = false;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        missing = errno == ENOENT;
        return std::nullopt;
    }
    std::string contents;
    char buffer[8192];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            close(fd);
            return std::nullopt;
        }
        contents.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return contents;
}

bool WriteAll(int fd, const std::string& contents) {
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write may take only part of the bytes, hence the loop; one that takes none counts as
        // failure, so the loop cannot spin without progress.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Puts `contents` in place of the file at `path` in one rename; false (and the old file as it
// was) when any step fails.
bool ReplaceFile(const std::string& path, const std::string& contents) {
    static std::atomic<unsigned> counter{0};
    // The temporary file lies in the same directory because rename works only within one file
    // system. Process id and counter keep concurrent writers apart, and O_EXCL refuses a name that
    // already exists.
    const std::string temporary =
        path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    struct stat old {};
    // The new file would otherwise get the default mode cut by the umask, so the old file's
    // permissions are carried over.
    if (stat(path.c_str(), &old) == 0) fchmod(fd, old.st_mode & 07777);
    // The data must reach the disk before the rename; otherwise a crash could leave the final name
    // on an incomplete file.
    bool ok = WriteAll(fd, contents) && fsync(fd) == 0;
    // close stands on the left so that it runs even after a failed write; the other way round the
    // descriptor would leak.
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) unlink(temporary.c_str());
    return ok;
}

int16_t HeldTo16Bits(int32_t value) {
    return static_cast<int16_t>(std::clamp<int32_t>(value, std::numeric_limits<int16_t>::min(),
                                                    std::numeric_limits<int16_t>::max()));
}

}  // namespace

std::optional<std::string> FindProfileValue(std::string_view contents, std::string_view section,
                                            std::string_view key) {
    const std::vector<Line> lines = SplitLines(contents);
    const std::optional<SectionSpan> span = FindSection(lines, section);
    if (!span) return std::nullopt;
    const std::optional<std::size_t> at = FindKey(lines, *span, key);
    if (!at) return std::nullopt;
    // FindKey returns only lines that KeyLine accepted, so the second parse has a value to
    // dereference.
    return AsRead(KeyLine(lines[*at].text)->second);
}

std::string SetProfileValue(std::string_view contents, std::string_view section,
                            std::string_view key, std::string_view value) {
    std::string entry = std::string(key) + "=" + std::string(value);
    // A line break inside the entry would split it into further lines, which could read as other
    // keys or sections.
    std::replace_if(
        entry.begin(), entry.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');

    const std::vector<Line> lines = SplitLines(contents);
    // The first line decides the line break for everything added; empty text gets "\n".
    const std::string_view lineEnd =
        !lines.empty() && lines.front().end == "\r\n" ? std::string_view("\r\n") : "\n";
    std::vector<std::string> added;  // the lines that take the place of lines[at, at + replaced)
    // These defaults mean appending at the end of the text, which is what a missing section needs.
    std::size_t at = lines.size();
    std::size_t replaced = 0;
    if (const std::optional<SectionSpan> span = FindSection(lines, section)) {
        if (const std::optional<std::size_t> keyAt = FindKey(lines, *span, key)) {
            at = *keyAt;
            replaced = 1;
        } else {
            // Steps back over blank lines at the section's end, but not past its header, so the
            // new key joins the others. With lines "[a]", "x=1", "", "[b]", a new key in "a"
            // starts at index 3 and moves to 2, before the blank line.
            at = span->end;
            while (at > span->header + 1 && Trim(lines[at - 1].text).empty()) --at;
        }
    } else {
        added.push_back("[" + std::string(section) + "]");
    }
    added.push_back(std::move(entry));

    std::string out;
    out.reserve(contents.size() + added.size() * 32);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == at) {
            for (const std::string& line : added) out.append(line).append(lineEnd);
        }
        if (i >= at && i < at + replaced) continue;
        out.append(lines[i].text).append(lines[i].end);
        // The last line may have had no line break (or a lone carriage return); one goes before
        // anything added after it.
        if (i + 1 == lines.size() && at == lines.size() && !lines[i].end.ends_with('\n')) {
            // A lone carriage return is completed to "\r\n" by adding just the "\n".
            out.append(lines[i].end.empty() ? lineEnd : "\n");
        }
    }
    // The loop stops before this index, so additions at the end, including those to empty text,
    // are written here.
    if (at == lines.size()) {
        for (const std::string& line : added) out.append(line).append(lineEnd);
    }
    return out;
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

int16_t INIClass::ReadVar(const std::string& VarName, int32_t ErrReturn) const {
    bool missing = false;
    const std::optional<std::string> contents = ReadWholeFile(FileName, missing);
    // Any failed read, not just a missing file, gives the fallback.
    if (!contents) return ProfileNumber(std::nullopt, ErrReturn);
    return ProfileNumber(FindProfileValue(*contents, VarGroup, VarName), ErrReturn);
}

int32_t INIClass::ReadLong(const std::string& VarName, int32_t ErrReturn) const {
    bool missing = false;
    const std::optional<std::string> contents = ReadWholeFile(FileName, missing);
    if (!contents) return ErrReturn;
    return ProfileLongNumber(FindProfileValue(*contents, VarGroup, VarName), ErrReturn);
}

void INIClass::WriteString(const std::string& VarName, const std::string& Value) const {
    bool missing = false;
    std::optional<std::string> contents = ReadWholeFile(FileName, missing);
    // A file that is there but cannot be read must not be replaced by one with a single key.
    if (!contents && !missing) return;
    // For a missing file the text starts empty, so the result is just the section header and this
    // one key.
    ReplaceFile(FileName, SetProfileValue(contents.value_or(""), VarGroup, VarName, Value));
}

std::string INIClass::ReadString(const std::string& VarName, const std::string& ErrReturn) const {
    bool missing = false;
    const std::optional<std::string> contents = ReadWholeFile(FileName, missing);
    std::optional<std::string> value;
    if (contents) value = FindProfileValue(*contents, VarGroup, VarName);
    if (!value) {
        // Only trailing blanks are removed from the fallback; leading ones stay, unlike in a value
        // read from the file.
        std::string_view fallback = ErrReturn;
        while (!fallback.empty() && IsBlank(fallback.back())) fallback.remove_suffix(1);
        value = std::string(fallback);
    }
    if (value->size() > kMaxProfileText) value->resize(kMaxProfileText);
    return *value;
}

}  // namespace voidrun
