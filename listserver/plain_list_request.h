// Tells the lobby's plain list request from every other one, straight from the bytes received.
#pragma once

#include <string_view>

namespace voidrun::listserver {

// The body of every list request a lobby sends.
inline constexpr std::string_view kPlainListBody = "action=listgames";

// True when `bytes` are exactly one whole list request in its plain form, nothing missing and
// nothing after it: "POST /listserver.php HTTP/1.1" (or the target "/"), then one line each of
// Host (required, not empty), Content-Length (required, equal to the body's length) and at most
// one each of Content-Type, Connection ("close" only), User-Agent and Accept, in any order and
// with names in any case, each as "Name: value" with printable values, single blanks inside them
// and CRLF line ends; then the body "action=listgames". Anything else, however harmless, is
// false: such requests go the whole way through the HTTP library, which answers them.
bool IsPlainListRequest(std::string_view bytes);

}  // namespace voidrun::listserver
