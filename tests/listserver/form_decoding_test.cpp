// Form decoding: "+" and "%2E" as the lobby encodes them; every other escape refused.
#include "form_decoding.h"

#include <gtest/gtest.h>

namespace voidrun::listserver {
namespace {

struct ComponentCase {
    std::string encoded;
    std::optional<std::string> decoded;
};

// Exactly what the lobby writes: "+" for a space and "%2E" for a dot. Any other escape would give
// text no lobby can send back ("a%2Bb" is "a+b", a name no lobby can name), so it is refused.
TEST(DecodeFormComponent, DecodesOnlyWhatTheLobbyEncodesAndRefusesEveryOtherEscape) {
    const ComponentCase cases[] = {
        {"Big+Fight", "Big Fight"},
        {"10%2E0%2E0%2E5", "10.0.0.5"},
        {"Alpha|Big+Fight", "Alpha|Big Fight"},  // "|" travels unencoded
        {"a.b", "a.b"},                          // a plain dot is a dot
        {"", ""},
        {"%2e", std::nullopt},  // the lobby writes capitals
        {"a%2Bb", std::nullopt},
        {"100%25", std::nullopt},
        {"100%", std::nullopt},
        {"%7C%3D%26", std::nullopt},
        {"a%00b", std::nullopt},
        {"%41", std::nullopt},
        {"%2", std::nullopt},
        {"%2E%", std::nullopt},
        {"%%2E", std::nullopt},
    };
    for (const ComponentCase& c : cases) {
        EXPECT_EQ(DecodeFormComponent(c.encoded), c.decoded) << "input: " << c.encoded;
    }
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
    const auto fields = DecodeForm("&a=1&&flag&b=x=y&action=listgames&");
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
    EXPECT_FALSE(DecodeForm("%2E%=1"));
}

}  // namespace
}  // namespace voidrun::listserver
