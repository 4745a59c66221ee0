// The reply bodies the lobby compares word for word.
#pragma once

#include <string_view>

namespace voidrun::listserver {

inline constexpr std::string_view kReplyEmpty = "EMPTY";
inline constexpr std::string_view kReplySuccess = "SUCCESS";
inline constexpr std::string_view kReplyExists = "EXISTS";
inline constexpr std::string_view kReplyError = "ERR";

}  // namespace voidrun::listserver
