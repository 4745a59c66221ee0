// The reply bodies the lobby compares word for word, and the game port its hosts answer on.
#pragma once

#include <cstdint>
#include <string_view>

namespace voidrun::listserver {

inline constexpr std::string_view kReplyEmpty = "EMPTY";
inline constexpr std::string_view kReplySuccess = "SUCCESS";
inline constexpr std::string_view kReplyExists = "EXISTS";
inline constexpr std::string_view kReplyError = "ERR";

// A hosting game answers "P" with "V<players>|<name>" on this UDP port.
inline constexpr uint16_t kGamePort = 28808;

}  // namespace voidrun::listserver
