// The game's messages: kinds, the game port, and pure builders and readers of "U", "A" and "V".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "game/game_state.h"
#include "net/socket_layer.h"
#include "net/wire_record.h"

namespace voidrun {

// The host's UDP port on all interfaces.
constexpr uint16_t GamePort = 28808;

// The first character of every message names its kind.
constexpr char kJoinKind = 'J';       // client to host: let me in
constexpr char kAcceptKind = 'A';     // host to joining client: your id
constexpr char kStateKind = 'U';      // state records, both ways
constexpr char kChatKind = 'C';       // a chat or kill line, both ways
constexpr char kPingKind = 'P';       // lobby to host
constexpr char kPingReplyKind = 'V';  // host to lobby: player count and host player

// Characters before the first record of a "U": the letter and the three-digit count.
constexpr std::size_t kStateHeaderSize = 4;
// Most records whose "U" still fits the receive buffer: 4 + 55 x 23 = 1269 bytes. It is also
// the host's cap on its table, which every version of the game shares.
constexpr int kMaxStateRecords =
    static_cast<int>((kReceiveBufferSize - kStateHeaderSize) / kWireRecordSize);
static_assert(kMaxStateRecords == 23, "a host's cap on its players is part of the protocol");

// A "U" message as read: the complete records it carries.
struct StateMessage {
    int count = 0;             // the count its header announces
    std::string_view records;  // the complete records only, kWireRecordSize bytes each
    int CompleteRecords() const { return static_cast<int>(records.size() / kWireRecordSize); }
    // The bytes of complete record `index`.
    std::string_view Record(int index) const {
        return records.substr(static_cast<std::size_t>(index) * kWireRecordSize, kWireRecordSize);
    }
};

// The host's reply to a ping, as read by a lobby.
struct PingReply {
    int playerCount = 0;
    std::string hostName;  // the full 20 characters, not trimmed
};

// `count` in exactly three decimal digits: "00" before one digit, "0" before two.
std::string ThreeDigitCount(int count);
// "U", the three-digit count, then one record per player, packed through `scratch`.
std::string BuildStateMessage(std::span<const PlayerRecord> players, WireScratch& scratch);
// Reads a "U": nullopt unless it starts with "U" and three decimal digits; the records part
// holds only the complete records among those the count announces.
std::optional<StateMessage> ParseStateMessage(std::string_view text);

// "A" followed by `id` in decimal.
std::string BuildJoinReply(int16_t id);
// The id of an "A": everything after the letter as a signed 16-bit decimal number, else nullopt.
std::optional<int16_t> ParseJoinReply(std::string_view text);

// "V", the player count in decimal, "|", the host player's name held in 20 characters.
std::string BuildPingReply(int playerCount, const std::string& hostName);
// Reads a "V"; nullopt unless it has a decimal count followed by "|".
std::optional<PingReply> ParsePingReply(std::string_view text);

// A signed 16-bit decimal number: an optional "-" and 1 to 5 digits, nothing else.
std::optional<int16_t> ParseInt16(std::string_view text);

}  // namespace voidrun
