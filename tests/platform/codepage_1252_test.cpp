// Windows-1252 <-> UTF-8 at the platform edge.
#include "platform/codepage_1252.h"

#include <gtest/gtest.h>

namespace voidrun {
namespace {

struct Pair {
    std::string cp1252;
    std::string utf8;
};

void PrintTo(const Pair& p, std::ostream* out) {
    *out << ::testing::PrintToString(p.utf8);
}

class BothWays : public ::testing::TestWithParam<Pair> {};

TEST_P(BothWays, ConvertsToUtf8AndBack) {
    EXPECT_EQ(Cp1252ToUtf8(GetParam().cp1252), GetParam().utf8);
    EXPECT_EQ(Utf8ToCp1252(GetParam().utf8), GetParam().cp1252);
}

INSTANTIATE_TEST_SUITE_P(
    Characters, BothWays,
    ::testing::Values(Pair{"Bob: gg", "Bob: gg"}, Pair{std::string(3, '\0'), std::string(3, '\0')},
                      Pair{"\x80", "\xE2\x82\xAC"},                      // euro sign
                      Pair{"\x8A\x9F", "\xC5\xA0\xC5\xB8"},              // S caron, Y diaeresis
                      Pair{"\x93hi\x94", "\xE2\x80\x9Chi\xE2\x80\x9D"},  // curly quotes
                      Pair{"\xA0\xE9\xFF", "\xC2\xA0\xC3\xA9\xC3\xBF"},
                      // The unassigned bytes stand for the C1 controls of the same number.
                      Pair{"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"}));

TEST(Cp1252, EveryByteSurvivesTheRoundTrip) {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
}

TEST(Utf8ToCp1252, ACharacterOutsideTheCodePageBecomesAQuestionMark) {
    const std::vector<Pair> cases = {
        {"?", "\xE6\x97\xA5"},  // a CJK character
        {"a?b",
         "a\xF0\x9F\x98\x80"
         "b"},              // an emoji: one character, one mark
        {"?", "\xC2\x80"},  // U+0080 has no byte in the code page
        {"?", "\xC5\x81"},  // L with stroke
    };
    for (const Pair& c : cases) EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252) << c.utf8;
}

TEST(Utf8ToCp1252, MalformedBytesBecomeQuestionMarksAndTheRestSurvives) {
    const std::vector<Pair> cases = {
        {"?x", "\xFFx"},            // never a UTF-8 byte
        {"?x", "\x80x"},            // a continuation without a lead
        {"?x", "\xE2\x82x"},        // a sequence cut short
        {"?", "\xE2\x82"},          // cut short by the end of the text
        {"??", "\xC0\xAF"},         // an overlong slash
        {"?", "\xED\xA0\x80"},      // a surrogate half
        {"?", "\xF4\x90\x80\x80"},  // past U+10FFFF
    };
    for (const Pair& c : cases) EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252);
}

// What a glyph run shows: the characters below 32 are left out, the rest converted.
TEST(PrintableUtf8, LeavesOutOnlyTheCharactersBelowThirtyTwo) {
    EXPECT_EQ(PrintableUtf8("plain"), "plain");
    EXPECT_EQ(PrintableUtf8("a\x01"
                            "b\tc\x1F"
                            " \xE9"),
              "abc \xC3\xA9");
    EXPECT_EQ(PrintableUtf8(std::string("\0\r\n", 3)), "");
}

}  // namespace
}  // namespace voidrun
