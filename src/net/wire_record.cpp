// Packing and unpacking of the 55-byte player record that "U" messages carry.
//
// The record, little-endian, floats IEEE 754 single precision:
//
//    0      2      4          8                     28        32       36      40   44   48
//   +------+------+----------+---------------------+---------+--------+-------+----+----+
//   |  Id  | pad  | Sequence |  Name (20 bytes,    | Heading | Course | Speed | X  | Y  | ...
//   | i16  | 0 0  |   i32    |  space padded)      |  f32    |  f32   |  f32  |f32 |f32 |
//   +------+------+----------+---------------------+---------+--------+-------+----+----+
//
//     48         50      52       54         55
//    +----------+-------+--------+----------+- - - - - - - - +
//    | Controls | Kills | Deaths | KilledBy | KilledBy high  |
//    |   u16    |  i16  |  i16   | low byte | (never sent)   |
//    +----------+-------+--------+----------+- - - - - - - - +
//
// Byte 55 exists only in the scratch copy: a receiver lays the 55 bytes over the copy it packed
// and unpacked before, so the high byte of KilledBy is whatever that copy last held. The host
// keeps ids below 256 (see NextPlayerId), so that byte is always zero in practice.
#include "net/wire_record.h"

#include <bit>
#include <cstring>

namespace voidrun {
namespace {

constexpr std::size_t kIdAt = 0;
constexpr std::size_t kPaddingAt = 2;
constexpr std::size_t kSequenceAt = 4;
constexpr std::size_t kNameAt = 8;
constexpr std::size_t kHeadingAt = 28;
constexpr std::size_t kCourseAt = 32;
constexpr std::size_t kSpeedAt = 36;
constexpr std::size_t kXAt = 40;
constexpr std::size_t kYAt = 44;
constexpr std::size_t kControlsAt = 48;
constexpr std::size_t kKillsAt = 50;
constexpr std::size_t kDeathsAt = 52;
constexpr std::size_t kKilledByAt = 54;
static_assert(kKilledByAt + 2 == kWireRecordLayout);
static_assert(kWireRecordSize + 1 == kWireRecordLayout);

void Put16(WireScratch& s, std::size_t at, int16_t value) {
    const auto bits = static_cast<uint16_t>(value);
    s[at] = static_cast<uint8_t>(bits & 0xFF);
    s[at + 1] = static_cast<uint8_t>(bits >> 8);
}

void Put32(WireScratch& s, std::size_t at, uint32_t bits) {
    for (std::size_t i = 0; i < 4; ++i) s[at + i] = static_cast<uint8_t>(bits >> (8 * i));
}

void PutFloat(WireScratch& s, std::size_t at, float value) {
    Put32(s, at, std::bit_cast<uint32_t>(value));
}

int16_t Get16(const WireScratch& s, std::size_t at) {
    return static_cast<int16_t>(static_cast<uint16_t>(s[at] | (s[at + 1] << 8)));
}

uint32_t Get32(const WireScratch& s, std::size_t at) {
    uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(s[at + i]) << (8 * i);
    return bits;
}

float GetFloat(const WireScratch& s, std::size_t at) {
    return std::bit_cast<float>(Get32(s, at));
}

}  // namespace

void FillWireRecord(WireScratch& scratch, const PlayerRecord& player) {
    Put16(scratch, kIdAt, player.Id);
    Put16(scratch, kPaddingAt, 0);
    Put32(scratch, kSequenceAt, static_cast<uint32_t>(player.Sequence));
    for (std::size_t i = 0; i < kNameLength; ++i) {
        scratch[kNameAt + i] =
            i < player.Name.size() ? static_cast<uint8_t>(player.Name[i]) : uint8_t{' '};
    }
    PutFloat(scratch, kHeadingAt, player.Heading);
    PutFloat(scratch, kCourseAt, player.Course);
    PutFloat(scratch, kSpeedAt, player.Speed);
    PutFloat(scratch, kXAt, player.X);
    PutFloat(scratch, kYAt, player.Y);
    Put16(scratch, kControlsAt, player.Controls);
    Put16(scratch, kKillsAt, player.Kills);
    Put16(scratch, kDeathsAt, player.Deaths);
    Put16(scratch, kKilledByAt, player.KilledBy);
}

void AppendWireRecord(std::string& message, const WireScratch& scratch) {
    message.append(reinterpret_cast<const char*>(scratch.data()), kWireRecordSize);
}

void LayWireRecord(WireScratch& scratch, std::string_view bytes) {
    std::memcpy(scratch.data(), bytes.data(), kWireRecordSize);
}

WireFields ReadWireRecord(const WireScratch& scratch) {
    WireFields fields;
    fields.Id = Get16(scratch, kIdAt);
    fields.Sequence = static_cast<int32_t>(Get32(scratch, kSequenceAt));
    fields.Name.assign(reinterpret_cast<const char*>(scratch.data() + kNameAt), kNameLength);
    fields.Heading = GetFloat(scratch, kHeadingAt);
    fields.Course = GetFloat(scratch, kCourseAt);
    fields.Speed = GetFloat(scratch, kSpeedAt);
    fields.X = GetFloat(scratch, kXAt);
    fields.Y = GetFloat(scratch, kYAt);
    fields.Controls = Get16(scratch, kControlsAt);
    fields.Kills = Get16(scratch, kKillsAt);
    fields.Deaths = Get16(scratch, kDeathsAt);
    fields.KilledBy = Get16(scratch, kKilledByAt);
    return fields;
}

}  // namespace voidrun
