// The wire record and the message builders and readers, byte by byte, without sockets.
#include "net/message_catalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "game/tables.h"
#include "net/wire_record.h"

namespace voidrun {
namespace {

// Taking ints lets a list hold values above 0x7F, such as 0xFF, without a narrowing error in
// braces. Appending one char at a time keeps zero bytes, which a plain string literal would end
// at.
std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values) bytes.push_back(static_cast<char>(v));
    return bytes;
}

PlayerRecord SamplePlayer() {
    PlayerRecord p;
    p.Id = 0x0102;
    p.Sequence = 0x0A0B0C0D;
    p.Name = HoldName("Ace");
    p.Heading = 1.0f;  // 3F800000
    p.Course = -2.0f;  // C0000000
    p.Speed = 0.5f;    // 3F000000
    p.X = 800.0f;      // 44480000
    p.Y = 600.0f;      // 44160000
    p.Controls = 0x0011;
    p.Kills = -1;
    p.Deaths = 0x0203;
    p.KilledBy = 260;  // 0x0104: only the 04 travels
    // Fields that never travel.
    p.LastHeard = 77;
    p.LastShot = 88;
    p.Shields = 150;
    p.MaxShields = 200;
    p.HitFlash = kTrue;
    return p;
}

TEST(WireRecord, LaysEveryFieldAtItsOffsetAndSendsFiftyFiveBytes) {
    WireScratch scratch{};
    FillWireRecord(scratch, SamplePlayer());
    std::string sent;
    AppendWireRecord(sent, scratch);

    // Numbers go out low byte first: Id at 0, two zero bytes at 2, Sequence at 4, the name padded
    // with spaces to twenty characters at 8, the five floats from 28 to 47, then Controls at 48,
    // Kills at 50, Deaths at 52 and the low byte of KilledBy at 54.
    std::string expected = Bytes({0x02, 0x01, 0, 0, 0x0D, 0x0C, 0x0B, 0x0A});
    expected += "Ace                 ";
    expected += Bytes({0,    0, 0x80, 0x3F, 0,    0,    0, 0xC0, 0,    0,    0,    0x3F, 0, 0, 0x48,
                       0x44, 0, 0,    0x16, 0x44, 0x11, 0, 0xFF, 0xFF, 0x03, 0x02, 0x04});
    // Checks the hand-written expectation itself, 8 + 20 + 27 bytes, before it is used to judge
    // the output.
    ASSERT_EQ(expected.size(), 55u);
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(scratch[55], 0x01) << "the high byte of KilledBy stays in the scratch copy";
}

TEST(WireRecord, ReceiverKeepsTheScratchHighByteOfKilledBy) {
    WireScratch sender{};
    FillWireRecord(sender, SamplePlayer());
    std::string sent;
    AppendWireRecord(sent, sender);

    // A zeroed scratch supplies 0x00 as byte 55, so the 0x04 that travelled reads as 0x0004.
    WireScratch fresh{};
    LayWireRecord(fresh, sent);
    EXPECT_EQ(ReadWireRecord(fresh).KilledBy, 4) << "killed by 260 arrives as 4";

    WireScratch used{};
    // Laying a record overwrites bytes 0 to 54 only. The 0x01 set here survives and joins the
    // received 0x04 as 0x0104, which is 260, so what a reader sees depends on what its scratch
    // held before.
    used[55] = 0x01;
    LayWireRecord(used, sent);
    EXPECT_EQ(ReadWireRecord(used).KilledBy, 260);
}

TEST(WireRecord, ReadsBackEveryTravellingField) {
    const PlayerRecord p = SamplePlayer();
    WireScratch scratch{};
    FillWireRecord(scratch, p);
    // Reads straight from the filled scratch, not from the 55 bytes sent, so KilledBy still has
    // its high byte and comes back as 260.
    const WireFields r = ReadWireRecord(scratch);
    EXPECT_EQ(r.Id, p.Id);
    EXPECT_EQ(r.Sequence, p.Sequence);
    EXPECT_EQ(r.Name, p.Name);
    EXPECT_EQ(r.Heading, p.Heading);
    EXPECT_EQ(r.Course, p.Course);
    EXPECT_EQ(r.Speed, p.Speed);
    EXPECT_EQ(r.X, p.X);
    EXPECT_EQ(r.Y, p.Y);
    EXPECT_EQ(r.Controls, p.Controls);
    EXPECT_EQ(r.Kills, p.Kills);
    EXPECT_EQ(r.Deaths, p.Deaths);
    EXPECT_EQ(r.KilledBy, p.KilledBy);
}

TEST(WireRecord, FloatsFromOutsideKeepTheirBitsNaNAndInfinitiesIncluded) {
    WireScratch scratch{};
    std::string bytes(55, '\0');
    const uint32_t quietNaN = 0x7FC00001;
    const uint32_t negativeInfinity = 0xFF800000;
    // Offsets 28, 40 and 44 are Heading, X and Y. The bit patterns are copied in directly, so no
    // float arithmetic or conversion can alter them on the way.
    std::memcpy(bytes.data() + 28, &quietNaN, 4);
    std::memcpy(bytes.data() + 40, &negativeInfinity, 4);
    const float huge = 3.0e38f;
    std::memcpy(bytes.data() + 44, &huge, 4);
    LayWireRecord(scratch, bytes);
    const WireFields r = ReadWireRecord(scratch);
    EXPECT_TRUE(std::isnan(r.Heading));
    // A NaN is unequal even to itself, so only a comparison of the bits can show that its low
    // payload bit arrived too.
    EXPECT_EQ(std::bit_cast<uint32_t>(r.Heading), quietNaN);
    EXPECT_EQ(r.X, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(r.Y, huge);
}

TEST(StateMessage, CountIsAlwaysThreeDigits) {
    // Short counts are padded with zeros up to three digits, and longer ones are not cut: 1000
    // gives four characters.
    const std::vector<std::pair<int, std::string>> cases = {
        {1, "001"},  {9, "009"},   {10, "010"},   {23, "023"},
        {99, "099"}, {100, "100"}, {1000, "1000"}};
    for (const auto& [count, digits] : cases) EXPECT_EQ(ThreeDigitCount(count), digits) << count;
}

TEST(StateMessage, TwentyThreePlayersFitTheReceiveBufferAndTwentyFourDoNot) {
    std::vector<PlayerRecord> players;
    for (int16_t id = 0; id < 24; ++id) {
        players.emplace_back();
        players.back().Id = id;
    }
    WireScratch scratch{};
    // The same scratch serves every record of a message and every message here; each record is
    // filled in and appended before the next one takes its place.
    const std::string two = BuildStateMessage(std::span(players).first(2), scratch);
    EXPECT_EQ(two.substr(0, 4), "U002");
    EXPECT_EQ(two.size(), 4u + 2 * 55);
    const std::string full = BuildStateMessage(std::span(players).first(23), scratch);
    EXPECT_EQ(full.substr(0, 4), "U023");
    // A message is 4 + 55 bytes per player: 23 players make 4 + 1265 = 1269, and one more makes
    // 1324.
    EXPECT_EQ(full.size(), 1269u);
    EXPECT_EQ(BuildStateMessage(players, scratch).size(), 1324u);
}

TEST(StateMessage, RecordsFollowTheCountInTableOrder) {
    std::vector<PlayerRecord> players(3);
    // Ids 0, 5, 2 are out of numeric order on purpose: a builder that sorted by id would give 0,
    // 2, 5.
    players[1].Id = 5;
    players[2].Id = 2;
    WireScratch scratch{};
    const std::string text = BuildStateMessage(players, scratch);
    const auto message = ParseStateMessage(text);
    ASSERT_TRUE(message);
    ASSERT_EQ(message->CompleteRecords(), 3);
    const std::vector<int> expected = {0, 5, 2};
    for (int i = 0; i < 3; ++i) {
        LayWireRecord(scratch, message->Record(i));
        EXPECT_EQ(ReadWireRecord(scratch).Id, expected[i]);
    }
}

TEST(StateMessage, ReaderTakesOnlyCompleteAnnouncedRecords) {
    // The content is irrelevant here, since the reader judges only the header and the number of
    // bytes behind it.
    const std::string record(55, '\x01');
    // A bad header makes the whole message unreadable, while a short body only lowers the count.
    // The result is the smaller of the announced count and the whole records present: U002 with
    // 109 bytes gives 1, U999 with 110 gives 2, and U001 with 110 gives 1.
    struct Case {
        std::string text;
        bool readable;
        int complete;
    };
    const std::vector<Case> cases = {
        {"", false, 0},
        {"U", false, 0},
        {"U00", false, 0},
        {"U0a1" + record, false, 0},
        {"U-01" + record, false, 0},
        {"U 01" + record, false, 0},
        {"X001" + record, false, 0},
        {"u001" + record, false, 0},
        {"U000" + record, true, 0},
        {"U001", true, 0},
        {"U001" + record.substr(0, 54), true, 0},
        {"U001" + record, true, 1},
        {"U001" + record + record, true, 1},
        {"U002" + record + record.substr(0, 54), true, 1},
        {"U003" + record + record + record, true, 3},
        {"U999" + record + record, true, 2},
    };
    for (const Case& c : cases) {
        const auto message = ParseStateMessage(c.text);
        ASSERT_EQ(message.has_value(), c.readable) << c.text.substr(0, 4);
        if (message) {
            EXPECT_EQ(message->CompleteRecords(), c.complete) << c.text.substr(0, 4);
            // Surplus and partial bytes are trimmed from the view of the records as well, not
            // merely left out of the count.
            EXPECT_EQ(message->records.size(), static_cast<std::size_t>(c.complete) * 55);
        }
    }
}

TEST(JoinReply, IdIsASigned16BitDecimalNumber) {
    EXPECT_EQ(BuildJoinReply(1), "A1");
    EXPECT_EQ(BuildJoinReply(23), "A23");
    // Everything after the A must be the number, with at most a leading minus, and must fit -32768
    // to 32767. 65536 is listed because cutting it to 16 bits would give a plausible 0. The last
    // case passes its length, so that the trailing zero byte is part of the text.
    const std::vector<std::pair<std::string, std::optional<int16_t>>> cases = {
        {"A1", 1},
        {"A0", 0},
        {"A32767", 32767},
        {"A-32768", -32768},
        {"A007", 7},
        {"A32768", {}},
        {"A-32769", {}},
        {"A65536", {}},
        {"A99999999999", {}},
        {"A", {}},
        {"A-", {}},
        {"A+1", {}},
        {"A 1", {}},
        {"A1 ", {}},
        {"A1x", {}},
        {"a1", {}},
        {"B1", {}},
        {"", {}},
        {std::string("A1\0", 3), {}},
    };
    for (const auto& [text, id] : cases) EXPECT_EQ(ParseJoinReply(text), id) << text;
}

TEST(PingReply, CountBarAndTheHostNameInTwentyCharacters) {
    const std::string reply = BuildPingReply(2, HoldName("Ace"));
    EXPECT_EQ(reply, "V2|Ace" + std::string(17, ' '));
    EXPECT_EQ(reply.size(), 23u);
    const auto read = ParsePingReply(reply);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->playerCount, 2);
    EXPECT_EQ(read->hostName, HoldName("Ace"));
    // Only the first bar separates, so later ones belong to the name. The name here is 18
    // characters long and is returned as it came, neither padded nor refused.
    EXPECT_EQ(ParsePingReply("V12|Name|With|Bars    ")->hostName, "Name|With|Bars    ");
    // In turn: nothing after the letter, no count, a count that is no number, no bar, the wrong
    // letter, and no text at all.
    for (const std::string bad : {"V", "V|Ace", "Vx|Ace", "V2Ace", "P2|Ace", ""}) {
        EXPECT_FALSE(ParsePingReply(bad)) << bad;
    }
}

}  // namespace
}  // namespace voidrun
