// libFuzzer target: arbitrary requests through the list server's readers of what a client sends.
//
// The input is one request as it might reach the server from the internet: a head and a body
// after the first empty line. The body goes through the form decoding and the request reader,
// the head is split into lines as the HTTP library splits them and handed to the head checks, and
// the last header's value is read as an X-Forwarded-For value; the whole input is also offered to
// the reader that picks out the lobby's plain list request. Beyond not crashing, every reader
// must hand on only what its contract allows: fields that encode back to the same fields, names a
// lobby could have sent, addresses that parse back to the number given, no body length out of a
// refused head, and no request taken for a plain list request that the library would read as
// anything else.
#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "client_address.h"
#include "form_decoding.h"
#include "header_checks.h"
#include "plain_list_request.h"
#include "request.h"

namespace {

using namespace voidrun::listserver;

void Check(bool holds) {
    if (!holds) std::abort();
}

// The lobby's encoding of one component, which the decoding must undo.
std::string Encode(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == ' ') {
            out += '+';
        } else if (c == '.') {
            out += "%2E";
        } else {
            out += c;
        }
    }
    return out;
}

void CheckForm(std::string_view body) {
    if (const auto whole = DecodeFormComponent(body)) {
        Check(whole->size() <= body.size() && whole->find_first_of("%+") == std::string::npos);
    }
    const auto fields = DecodeForm(body);
    if (!fields) return;
    std::string encoded;
    for (const FormField& field : *fields) {
        Check(field.name.find_first_of("&=%+") == std::string::npos);
        Check(field.value.find_first_of("&%+") == std::string::npos);
        if (!encoded.empty()) encoded += '&';
        encoded += Encode(field.name) + "=" + Encode(field.value);
    }
    const auto again = DecodeForm(encoded);
    Check(again && again->size() == fields->size());
    for (size_t i = 0; i < fields->size(); ++i) {
        Check((*again)[i].name == (*fields)[i].name && (*again)[i].value == (*fields)[i].value);
    }
}

void CheckRequest(std::string_view body) {
    const Request request = ParseRequest(body);
    if (const auto* add = std::get_if<AddGameRequest>(&request)) {
        Check(IsValidGameName(add->name));
        const auto parsed = ParseHostAddress(add->address);
        Check(parsed && *parsed == add->ipv4);
    } else if (const auto* remove = std::get_if<RemoveGamesRequest>(&request)) {
        Check(!remove->names.empty());
        std::unordered_set<std::string> seen;
        for (const std::string& name : remove->names) {
            Check(IsValidGameName(name));
            Check(seen.insert(name).second);
        }
    } else if (const auto* bad = std::get_if<BadRequest>(&request)) {
        Check(!bad->reason.empty() && !bad->action.empty());
        // The action goes into a log line as it is: nothing in it may break the line.
        for (char c : bad->action) Check(c > ' ' && c < 0x7F);
    }
    Check(!ActionName(request).empty());
}

// Splits the head in place as the HTTP library does: "METHOD SP target SP version" on the first
// line, then "key: value" lines, each line end and the blank after the colon overwritten by NULs.
// `head` holds the head's bytes and stays alive as long as the spans do.
bool SplitHead(std::vector<char>& head, RequestHead& out) {
    char* const begin = head.data();
    char* const end = begin + head.size();
    out.head_size = head.size();
    char* line_end = std::find(begin, end, '\r');
    if (line_end == end) return false;
    char* const space = std::find(begin, line_end, ' ');
    if (space == line_end) return false;
    char* const target = space + 1;
    char* const version_space = std::find(target, line_end, ' ');
    if (version_space == line_end) return false;
    *space = '\0';
    *version_space = '\0';
    *line_end = '\0';
    out.method = begin;
    out.target = target;
    out.target_size = ::strnlen(target, static_cast<size_t>(version_space - target));
    out.version = version_space + 1;
    char* line = line_end + 1;
    while (line < end) {
        if (*line == '\n') *line++ = '\0';
        line_end = std::find(line, end, '\r');
        if (line == line_end) break;
        char* const colon = std::find(line, line_end, ':');
        if (colon == line_end) return false;
        char* value = colon + 1;
        *colon = '\0';
        while (value < line_end && *value == ' ') *value++ = '\0';
        if (line_end < end) *line_end = '\0';
        out.headers.push_back({line, ::strnlen(line, static_cast<size_t>(colon - line)), value,
                               ::strnlen(value, static_cast<size_t>(line_end - value))});
        line = line_end + 1;
    }
    return true;
}

void CheckHead(std::string_view text) {
    std::vector<char> bytes(text.begin(), text.end());
    RequestHead head;
    if (!SplitHead(bytes, head)) return;
    constexpr size_t kUntouched = static_cast<size_t>(-1);
    size_t expected = kUntouched;
    const std::string refusal = RefusalOf(head, &expected);
    int lengths = 0;
    for (const HeaderSpan& h : head.headers) {
        const std::string key(h.key, h.key_size);
        lengths += ::strcasecmp(key.c_str(), "Content-Length") == 0;
        if (refusal.empty()) Check(::strcasecmp(key.c_str(), "Transfer-Encoding") != 0);
    }
    if (refusal.empty()) Check(lengths <= 1);
    if (lengths == 0) Check(expected == kUntouched);
    if (!head.headers.empty()) {
        const HeaderSpan& last = head.headers.back();
        const auto client = LastForwardedFor(std::string_view(last.value, last.value_size));
        if (client) Check(!client->empty() && client->find_first_of(" ,\t") == std::string::npos);
    }
}

// A request answered without the HTTP library must be one that the library and the request
// reader would have taken for a list request too, with nothing refused and nothing left over.
void CheckPlainList(std::string_view input, std::string_view head, std::string_view body) {
    if (!IsPlainListRequest(input)) return;
    Check(input.rfind("POST / HTTP/1.1\r\n", 0) == 0 ||
          input.rfind("POST /listserver.php HTTP/1.1\r\n", 0) == 0);
    Check(body == kPlainListBody);
    Check(std::holds_alternative<ListGamesRequest>(ParseRequest(body)));
    for (const char c : head) {
        const auto u = static_cast<unsigned char>(c);
        Check((u >= 0x20 && u < 0x7F) || c == '\r' || c == '\n');
    }
    std::vector<char> bytes(head.begin(), head.end());
    RequestHead split;
    Check(SplitHead(bytes, split));
    size_t expected = 0;
    Check(RefusalOf(split, &expected).empty());
    Check(expected == kPlainListBody.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t blank = input.find("\r\n\r\n");
    const std::string_view head =
        blank == std::string_view::npos ? input : input.substr(0, blank + 4);
    const std::string_view body = blank == std::string_view::npos ? input : input.substr(blank + 4);

    CheckForm(body);
    CheckRequest(body);
    CheckHead(head);
    CheckPlainList(input, head, body);
    return 0;
}
