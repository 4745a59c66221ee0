// What the server refuses in a request's head before reading its body: NUL bytes hidden from the
// parser, more than one length, a malformed length, chunked bodies.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace voidrun::listserver {

// One header as the HTTP library hands it over: pointers into the bytes it read.
struct HeaderSpan {
    const char* key;
    size_t key_size;
    const char* value;
    size_t value_size;
};

// The request's head as parsed in place: `method`, `target` (the request target as it was sent,
// with `target_size` bytes before any NUL), `version` and the headers point into the one buffer
// that holds the `head_size` bytes of the head.
struct RequestHead {
    const char* method = nullptr;
    const char* target = nullptr;
    size_t target_size = 0;
    const char* version = nullptr;
    std::vector<HeaderSpan> headers;
    size_t head_size = 0;
};

// The parser ends a value at a NUL and drops the rest of its line unseen, which another reader
// (a proxy in front) may see differently. What it drops is still in the buffer: between the end of
// each value and the next line there may only be the line end the parser cut off, and between
// the target and the version only blanks. True when anything else is found there, or when the
// pointers do not lie in one buffer (nothing can be told then).
bool HidesNul(const RequestHead& head);

// Why the head is refused, "" when it is not. `expected`: the one Content-Length, when given.
std::string RefusalOf(const RequestHead& head, size_t* expected);

}  // namespace voidrun::listserver
