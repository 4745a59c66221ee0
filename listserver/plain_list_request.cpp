// Tells the lobby's plain list request from every other one, straight from the bytes received.
#include "plain_list_request.h"

#include <array>
#include <cstddef>

namespace voidrun::listserver {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Printable ASCII words with single blanks between them: no tab, no blank at either end.
bool IsPlainValue(std::string_view value) {
    if (value.empty() || value.front() == ' ' || value.back() == ' ') return false;
    char before = 'x';
    for (const char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u > 0x7E || (c == ' ' && before == ' ')) return false;
        before = c;
    }
    return true;
}

// Digits only, no leading zero, short enough for any body this could describe.
bool ReadLength(std::string_view value, size_t* length) {
    if (value.empty() || value.size() > 6 || (value.size() > 1 && value.front() == '0')) {
        return false;
    }
    size_t n = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<size_t>(c - '0');
    }
    *length = n;
    return true;
}

enum Header : size_t { kHost, kContentLength, kContentType, kConnection, kUserAgent, kAccept };
constexpr std::array<std::string_view, 6> kHeaderNames = {
    "Host", "Content-Length", "Content-Type", "Connection", "User-Agent", "Accept"};

}  // namespace

bool IsPlainListRequest(std::string_view bytes) {
    std::string_view rest = bytes;
    const auto take_line = [&rest](std::string_view* line) {
        const size_t end = rest.find(kLineEnd);
        if (end == std::string_view::npos) return false;
        *line = rest.substr(0, end);
        rest.remove_prefix(end + kLineEnd.size());
        return true;
    };
    std::string_view line;
    if (!take_line(&line)) return false;
    if (line != "POST /listserver.php HTTP/1.1" && line != "POST / HTTP/1.1") return false;

    std::array<bool, kHeaderNames.size()> seen{};
    size_t length = 0;
    while (true) {
        if (!take_line(&line)) return false;
        if (line.empty()) break;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) return false;
        const std::string_view name = line.substr(0, colon);
        std::string_view value = line.substr(colon + 1);
        if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        if (!IsPlainValue(value)) return false;
        size_t which = 0;
        while (which < kHeaderNames.size() && !SameLetters(name, kHeaderNames[which])) ++which;
        if (which == kHeaderNames.size() || seen[which]) return false;
        seen[which] = true;
        if (which == kContentLength && !ReadLength(value, &length)) return false;
        if (which == kConnection && !SameLetters(value, "close")) return false;
    }
    if (!seen[kHost] || !seen[kContentLength]) return false;
    return length == kPlainListBody.size() && rest == kPlainListBody;
}

}  // namespace voidrun::listserver
