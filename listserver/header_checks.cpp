// What the server refuses in a request's head before reading its body: NUL bytes hidden from the
// parser, more than one length, a malformed length, chunked bodies.
#include "header_checks.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

namespace voidrun::listserver {

namespace {

// Digits only, and few enough to fit: "16x", "+16", " 16" or "" are no length.
bool IsDecimal(const char* value, size_t size) {
    if (!value || size == 0 || size > 18) return false;
    for (size_t i = 0; i < size; ++i) {
        if (value[i] < '0' || value[i] > '9') return false;
    }
    return true;
}

bool Is(const HeaderSpan& h, const char* key) {
    return h.key && std::strlen(key) == h.key_size && strncasecmp(h.key, key, h.key_size) == 0;
}

// A line's end as the parser leaves it: CR and LF, or the NULs it wrote over them; at most
// `most` bytes of them.
bool OnlyLineEnd(const char* from, const char* to, size_t most) {
    if (to < from || static_cast<size_t>(to - from) > most) return false;
    for (const char* p = from; p < to; ++p) {
        if (*p != '\0' && *p != '\r' && *p != '\n') return false;
    }
    return true;
}

}  // namespace

bool HidesNul(const RequestHead& head) {
    const char* begin = head.method;
    if (!begin || !head.target || !head.version) return true;
    const char* end = begin + head.head_size;
    const auto inside = [&](const char* p, size_t size) {
        return p >= begin && p <= end && static_cast<size_t>(end - p) >= size;
    };
    const size_t version_size = std::strlen(head.version);
    if (!inside(head.target, head.target_size) || !inside(head.version, version_size) ||
        head.version < head.target + head.target_size) {
        return true;
    }
    // "METHOD SP target SP version": a NUL in the target leaves the rest of it before the version.
    for (const char* p = head.target + head.target_size; p < head.version; ++p) {
        if (*p != ' ' && *p != '\0') return true;
    }
    const char* line_end = head.version + version_size;
    for (size_t i = 0; i <= head.headers.size(); ++i) {
        const bool last = i == head.headers.size();
        const HeaderSpan* next = last ? nullptr : &head.headers[i];
        if (next && (!inside(next->key, next->key_size) || !inside(next->value, next->value_size) ||
                     next->key < line_end)) {
            return true;
        }
        // After the last header come its line end and the empty line that ends the head.
        const char* next_line = last ? std::min(end, line_end + 4) : next->key;
        if (!OnlyLineEnd(line_end, next_line, last ? 4 : 2)) return true;
        if (next) line_end = next->value + next->value_size;
    }
    return false;
}

std::string RefusalOf(const RequestHead& head, size_t* expected) {
    int lengths = 0;
    bool malformed = false;
    bool chunked = false;
    for (const HeaderSpan& h : head.headers) {
        if (Is(h, "Content-Length")) {
            ++lengths;
            if (!IsDecimal(h.value, h.value_size)) {
                malformed = true;
            } else {
                *expected = std::strtoull(std::string(h.value, h.value_size).c_str(), nullptr, 10);
            }
        }
        if (Is(h, "Transfer-Encoding")) chunked = true;
    }
    if (malformed) return "malformed Content-Length";
    if (HidesNul(head)) return "NUL in a header";
    if (lengths > 1) return "Content-Length given " + std::to_string(lengths) + " times";
    if (chunked) return "Transfer-Encoding";
    return "";
}

}  // namespace voidrun::listserver
