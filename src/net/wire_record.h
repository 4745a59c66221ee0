// WireRecord: one player's state as it travels inside a "U" message, 55 of its 56 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "game/game_state.h"

namespace voidrun {

// Size of the scratch state record; the first 55 bytes travel.
constexpr std::size_t kWireRecordLayout = 56;

// The scratch copy through which every record is packed and unpacked (NetSession::WireRecord).
using WireScratch = std::array<uint8_t, kWireRecordLayout>;

// Bytes of a record on the wire: the scratch layout less its last byte.
constexpr std::size_t kWireRecordSize = 55;

// The travelling fields of one record, as read back from the scratch copy.
struct WireFields {
    int16_t Id = 0;
    int32_t Sequence = 0;
    std::string Name;  // always kNameLength bytes, as sent
    float Heading = 0;
    float Course = 0;
    float Speed = 0;
    float X = 0;
    float Y = 0;
    int16_t Controls = 0;
    int16_t Kills = 0;
    int16_t Deaths = 0;
    int16_t KilledBy = 0;
};

// Fills every field of the scratch copy (all 56 bytes) from `player`.
void FillWireRecord(WireScratch& scratch, const PlayerRecord& player);
// Appends the scratch copy's first kWireRecordSize bytes to `message`.
void AppendWireRecord(std::string& message, const WireScratch& scratch);
// Lays kWireRecordSize received bytes over the scratch copy; its last byte keeps its value.
void LayWireRecord(WireScratch& scratch, std::string_view bytes);
// Reads the travelling fields out of the scratch copy.
WireFields ReadWireRecord(const WireScratch& scratch);

}  // namespace voidrun
