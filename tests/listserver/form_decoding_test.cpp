// Form decoding: "+" and "%XY" as browsers and the lobby encode them, malformed escapes refused.
#include "form_decoding.h"

#include <gtest/gtest.h>

namespace voidrun::listserver {
namespace {

struct ComponentCase {
    std::string encoded;
    std::optional<std::string> decoded;
};

TEST(DecodeFormComponent, DecodesPlusAndPercentEscapesAndRefusesMalformedOnes) {
    const ComponentCase cases[] = {
        {"Big+Fight", "Big Fight"},
        {"10%2E0%2E0%2E5", "10.0.0.5"},
        {"%2e%2E", ".."},                        // hex digits of either case
        {"Alpha|Big+Fight", "Alpha|Big Fight"},  // "|" travels unencoded
        {"100%25+sure", "100% sure"},
        {"%2B", "+"},  // an encoded plus stays a plus
        {"%7C%3D%26", "|=&"},
        {"", ""},
        {"%", std::nullopt},
        {"abc%4", std::nullopt},
        {"%G1", std::nullopt},
        {"%1G", std::nullopt},
        {"%%41", std::nullopt},
    };
    for (const ComponentCase& c : cases) {
        EXPECT_EQ(DecodeFormComponent(c.encoded), c.decoded) << "input: " << c.encoded;
    }
}

TEST(DecodeFormComponent, KeepsEveryByteValueIncludingNul) {
    const auto decoded = DecodeFormComponent("a%00b%FF");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, std::string("a\0b\xFF", 4));
}

TEST(DecodeForm, SplitsTheLobbysAddBodyIntoItsFields) {
    const auto fields = DecodeForm("action=addgame&gamename=Big+Fight&gameip=10%2E0%2E0%2E5");
    ASSERT_TRUE(fields);
    ASSERT_EQ(fields->size(), 3u);
    EXPECT_EQ((*fields)[0].name, "action");
    EXPECT_EQ((*fields)[0].value, "addgame");
    EXPECT_EQ((*fields)[1].name, "gamename");
    EXPECT_EQ((*fields)[1].value, "Big Fight");
    EXPECT_EQ((*fields)[2].name, "gameip");
    EXPECT_EQ((*fields)[2].value, "10.0.0.5");
}

TEST(DecodeForm, HandlesEmptyFieldsMissingValuesAndEqualsInValues) {
    const auto fields = DecodeForm("&a=1&&flag&b=x=y&%61ction=listgames&");
    ASSERT_TRUE(fields);
    ASSERT_EQ(fields->size(), 4u);
    EXPECT_EQ((*fields)[0].name, "a");
    EXPECT_EQ((*fields)[1].name, "flag");
    EXPECT_EQ((*fields)[1].value, "");
    EXPECT_EQ((*fields)[2].name, "b");
    EXPECT_EQ((*fields)[2].value, "x=y");  // split at the first "=" only
    EXPECT_EQ((*fields)[3].name, "action");
    EXPECT_EQ((*fields)[3].value, "listgames");
}

TEST(DecodeForm, EmptyBodyHasNoFieldsAndAnyMalformedComponentFailsTheWhole) {
    const auto none = DecodeForm("");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_FALSE(DecodeForm("action=listgames&x=%ZZ"));
    EXPECT_FALSE(DecodeForm("%=1"));
}

}  // namespace
}  // namespace voidrun::listserver
