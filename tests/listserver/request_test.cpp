// Request validation: which bodies become which action, and every way a body is refused.
#include "request.h"

#include <gtest/gtest.h>

namespace voidrun::listserver {
namespace {

// The limits are tested on both sides: 30 letters pass and 31 do not, and "@", "[", "`" and "{"
// are the ASCII neighbours of A, Z, a and z, which a range check off by one would let in.
TEST(IsValidGameName, AcceptsOnlyOneToThirtyAsciiLettersAndSpaces) {
    const std::string thirty(30, 'a');
    struct Case {
        std::string name;
        // The entry with a zero byte is built with an explicit length of 5; without it the string
        // would end at "nul" and pass as a valid name.
        bool valid;
    } cases[] = {
        {"Big Fight", true},   {"A", true},
        {"z", true},           {thirty, true},
        {"My Game ", true},  // the lobby's filter can leave a trailing blank
        {" ", true},           {"", false},
        {thirty + "a", false}, {"Game2", false},
        {"a+b", false},        {"100%", false},
        {"a.b", false},        {"a_b", false},
        {"a|b", false},        {"a=b", false},
        {"a&b", false},        {"Caf\xE9", false},
        {"tab\there", false},  {std::string("nul\0x", 5), false},
        {"del\x7F", false},    {"line\n", false},
        {"@", false},          {"[", false},
        {"`", false},          {"{", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidGameName(c.name), c.valid) << c.name;
}

TEST(ParseHostAddress, AcceptsStrictDottedDecimalOfReachableHosts) {
    struct Case {
        std::string text;
        // An empty optional means the text is refused, so one comparison covers both the verdict
        // and the value.
        std::optional<uint32_t> address;
    } cases[] = {
        {"10.0.0.5", 0x0A000005u},
        {"127.0.0.1", 0x7F000001u},
        {"223.255.255.255", 0xDFFFFFFFu},
        {"1.2.3.4", 0x01020304u},
        {"192.168.0.10", 0xC0A8000Au},
        {"", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"1.2.3.", std::nullopt},
        {"256.1.1.1", std::nullopt},
        {"1.2.3.1000", std::nullopt},
        {"01.2.3.4", std::nullopt},  // leading zeros read as octal elsewhere
        {" 1.2.3.4", std::nullopt},
        {"1.2.3.4 ", std::nullopt},
        {"1.2.-3.4", std::nullopt},
        {"localhost", std::nullopt},
        {"0.0.0.0", std::nullopt},
        {"0.1.2.3", std::nullopt},
        {"224.0.0.1", std::nullopt},  // multicast
        {"255.255.255.255", std::nullopt},
        {"127.255.255.255", std::nullopt},  // the loopback network's broadcast address
        {"240.0.0.1", std::nullopt},        // reserved
    };
    for (const Case& c : cases) EXPECT_EQ(ParseHostAddress(c.text), c.address) << c.text;
}

TEST(ParseRequest, ReadsTheThreeLobbyBodies) {
    EXPECT_TRUE(std::holds_alternative<ListGamesRequest>(ParseRequest("action=listgames")));

    // "+" becomes a blank and "%2E" a dot before the values are checked, so the request holds the
    // decoded name and address.
    const Request add = ParseRequest("action=addgame&gamename=Big+Fight&gameip=10%2E0%2E0%2E5");
    // This has to be an ASSERT: std::get throws when the variant holds another type, so the test
    // must stop here.
    ASSERT_TRUE(std::holds_alternative<AddGameRequest>(add));
    EXPECT_EQ(std::get<AddGameRequest>(add).name, "Big Fight");
    EXPECT_EQ(std::get<AddGameRequest>(add).address, "10.0.0.5");
    // The address is kept twice, as the text for the list and as a number, and both must describe
    // the same host.
    EXPECT_EQ(std::get<AddGameRequest>(add).ipv4, 0x0A000005u);

    // The bar between names is sent unescaped, and each name is decoded, so "Big+Fight" arrives
    // with its blank.
    const Request remove = ParseRequest("action=removegames&gamelist=Alpha|Big+Fight");
    ASSERT_TRUE(std::holds_alternative<RemoveGamesRequest>(remove));
    EXPECT_EQ(std::get<RemoveGamesRequest>(remove).names,
              (std::vector<std::string>{"Alpha", "Big Fight"}));
}

TEST(ParseRequest, FieldOrderDoesNotMatterAndExtraFieldsAreIgnored) {
    const Request add = ParseRequest("gameip=1%2E2%2E3%2E4&x=y&gamename=Zed&action=addgame");
    ASSERT_TRUE(std::holds_alternative<AddGameRequest>(add));
    EXPECT_EQ(std::get<AddGameRequest>(add).name, "Zed");
}

// The first mention of a name decides its place: B|A|B|C|A becomes B, A, C.
TEST(ParseRequest, RemovalListKeepsOrderAndDropsRepeats) {
    const Request remove = ParseRequest("action=removegames&gamelist=B|A|B|C|A");
    ASSERT_TRUE(std::holds_alternative<RemoveGamesRequest>(remove));
    EXPECT_EQ(std::get<RemoveGamesRequest>(remove).names,
              (std::vector<std::string>{"B", "A", "C"}));
}

// The bodies fall into groups: unknown or missing action, missing or empty fields, characters that
// would break the list format, a name of 31 letters, unusable addresses, a broken escape, and
// fields given twice. One bad or empty name refuses a whole removal list.
TEST(ParseRequest, RefusesEveryMalformedBody) {
    const char* bodies[] = {
        "",
        "action=",
        "action=LISTGAMES",
        "action=dropall",
        "gamename=Alpha&gameip=1%2E2%2E3%2E4",
        "action=addgame",
        "action=addgame&gamename=Alpha",
        "action=addgame&gameip=1%2E2%2E3%2E4",
        "action=addgame&gamename=&gameip=1%2E2%2E3%2E4",
        "action=addgame&gamename=a%7Cb&gameip=1%2E2%2E3%2E4",
        "action=addgame&gamename=a%3Db&gameip=1%2E2%2E3%2E4",
        "action=addgame&gamename=a%26b&gameip=1%2E2%2E3%2E4",
        "action=addgame&gamename=a%0Ab&gameip=1%2E2%2E3%2E4",
        "action=addgame&gamename=abcdefghijklmnopqrstuvwxyzabcde&gameip=1%2E2%2E3%2E4",
        "action=addgame&gamename=Alpha&gameip=",
        "action=addgame&gamename=Alpha&gameip=my%2Ehost",
        "action=addgame&gamename=Alpha&gameip=224%2E0%2E0%2E1",
        "action=addgame&gamename=Al%ZZpha&gameip=1%2E2%2E3%2E4",
        "action=addgame&gamename=Alpha&gamename=Beta&gameip=1%2E2%2E3%2E4",
        "action=listgames&action=addgame",
        "action=removegames",
        "action=removegames&gamelist=",
        "action=removegames&gamelist=Alpha||Beta",
        "action=removegames&gamelist=Alpha|",
        "action=removegames&gamelist=Alpha|B%3Dad",
    };
    for (const char* body : bodies) {
        EXPECT_TRUE(std::holds_alternative<BadRequest>(ParseRequest(body))) << body;
    }
}

TEST(ActionName, NamesTheActionAndNeverCopiesControlCharactersToTheLog) {
    EXPECT_EQ(ActionName(ParseRequest("action=listgames")), "listgames");
    EXPECT_EQ(ActionName(ParseRequest("action=addgame")), "addgame");
    EXPECT_EQ(ActionName(ParseRequest("gamelist=x")), "-");
    EXPECT_EQ(ActionName(ParseRequest("action=")), "-");
    EXPECT_EQ(ActionName(ParseRequest("action=evil\nline")), "evil?line");
    const std::string name = ActionName(ParseRequest("action=" + std::string(200, 'x')));
    EXPECT_LT(name.size(), 40u);
}

}  // namespace
}  // namespace voidrun::listserver
