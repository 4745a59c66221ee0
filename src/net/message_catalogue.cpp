// Building and reading the game's messages; one message is one datagram, its length the frame.
//
//   "J"                               client -> host      join request
//   "A" id                            host -> client      id in decimal, e.g. "A3"
//   "U" nnn record * nnn              host -> clients     nnn: count in exactly 3 digits
//   "U" "001" record                  client -> host      the client's own record
//   "C" text                          both ways           one chat or kill line, any bytes
//   "P"                               lobby -> host       ping
//   "V" count "|" name(20)            host -> lobby       e.g. "V2|Ace" + 17 spaces
//
//   byte  0     1   2   3   4                 4 + 55           4 + 55 * nnn
//        +-----+---+---+---+-----------------+----------------+- - -+
//        | 'U' | n | n | n | record 0 (55)   | record 1 (55)  | ... |
//        +-----+---+---+---+-----------------+----------------+- - -+
//
// A record is laid out in wire_record.cpp. A "U" announcing more records than it holds gives
// only its complete ones; bytes after the last announced record are ignored.
#include "net/message_catalogue.h"

#include <algorithm>

namespace voidrun {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::string ThreeDigitCount(int count) {
    std::string digits = std::to_string(count);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    return digits;
}

std::string BuildStateMessage(std::span<const PlayerRecord> players, WireScratch& scratch) {
    std::string message(1, kStateKind);
    message += ThreeDigitCount(static_cast<int>(players.size()));
    message.reserve(kStateHeaderSize + players.size() * kWireRecordSize);
    for (const PlayerRecord& player : players) {
        FillWireRecord(scratch, player);
        AppendWireRecord(message, scratch);
    }
    return message;
}

std::optional<StateMessage> ParseStateMessage(std::string_view text) {
    if (text.size() < kStateHeaderSize || text[0] != kStateKind) return std::nullopt;
    if (!IsDigit(text[1]) || !IsDigit(text[2]) || !IsDigit(text[3])) return std::nullopt;
    StateMessage message;
    message.count = (text[1] - '0') * 100 + (text[2] - '0') * 10 + (text[3] - '0');
    const std::size_t held = (text.size() - kStateHeaderSize) / kWireRecordSize;
    const std::size_t complete = std::min(held, static_cast<std::size_t>(message.count));
    message.records = text.substr(kStateHeaderSize, complete * kWireRecordSize);
    return message;
}

std::optional<int16_t> ParseInt16(std::string_view text) {
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    int32_t value = 0;
    for (char c : text) {
        if (!IsDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > 32768) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > 32767) return std::nullopt;
    return static_cast<int16_t>(value);
}

std::string BuildJoinReply(int16_t id) {
    return std::string(1, kAcceptKind) + std::to_string(id);
}

std::optional<int16_t> ParseJoinReply(std::string_view text) {
    if (text.empty() || text[0] != kAcceptKind) return std::nullopt;
    return ParseInt16(text.substr(1));
}

std::string BuildPingReply(int playerCount, const std::string& hostName) {
    return std::string(1, kPingReplyKind) + std::to_string(playerCount) + "|" + HoldName(hostName);
}

std::optional<PingReply> ParsePingReply(std::string_view text) {
    if (text.empty() || text[0] != kPingReplyKind) return std::nullopt;
    const std::size_t bar = text.find('|');
    if (bar == std::string_view::npos) return std::nullopt;
    const std::optional<int16_t> count = ParseInt16(text.substr(1, bar - 1));
    if (!count) return std::nullopt;
    return PingReply{*count, std::string(text.substr(bar + 1))};
}

}  // namespace voidrun
