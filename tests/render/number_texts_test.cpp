// The number texts of the scoreboard, the status line and the frame rate.
#include "render/number_texts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

namespace voidrun {
namespace {

// The expected text assumes a point as the decimal separator, which the test passes in.
struct RatioCase {
    int16_t kills;
    int16_t deaths;
    std::string text;
};

// GoogleTest finds this by argument-dependent lookup, so a failing case is named by its counts
// instead of its raw bytes.
void PrintTo(const RatioCase& c, std::ostream* out) {
    *out << c.kills << " kills, " << c.deaths << " deaths";
}

class Ratio : public ::testing::TestWithParam<RatioCase> {};

TEST_P(Ratio, IsWrittenWithTwoDecimalsAgainstOneOrAsCountsAgainstZero) {
    const RatioCase& c = GetParam();
    EXPECT_EQ(RatioText(c.kills, c.deaths, '.'), c.text);
}

// Zero on either side gives plain counts, as in "0 to 2". A negative death count is treated as
// zero, so 5 and -1 give "5 to 0". The last two cases take kills to both ends of the 16-bit range.
INSTANTIATE_TEST_SUITE_P(
    KillsAndDeaths, Ratio,
    ::testing::Values(RatioCase{3, 0, "3 to 0"}, RatioCase{0, 0, "0 to 0"},
                      RatioCase{0, 2, "0 to 2"}, RatioCase{3, 2, "1.50 to 1"},
                      RatioCase{1, 3, "0.33 to 1"}, RatioCase{2, 3, "0.67 to 1"},
                      RatioCase{250, 1, "250.00 to 1"}, RatioCase{1, 1, "1.00 to 1"},
                      // An exact half rounds away from zero.
                      RatioCase{1, 8, "0.13 to 1"},
                      // 0.005 as a float is a hair below the half.
                      RatioCase{1, 200, "0.00 to 1"}, RatioCase{5, -1, "5 to 0"},
                      RatioCase{-3, 2, "-1.50 to 1"}, RatioCase{32767, 1, "32767.00 to 1"},
                      RatioCase{-32768, 1, "-32768.00 to 1"}));

TEST(RatioText, UsesTheGivenDecimalSeparator) {
    EXPECT_EQ(RatioText(3, 2, ','), "1,50 to 1");
    // The counts form has no decimals, so the separator leaves no trace in it.
    EXPECT_EQ(RatioText(3, 0, ','), "3 to 0");
}

TEST(UserDecimalPoint, IsAPointInTheCLocale) {
    // LC_ALL takes precedence over LANG and the other LC_ variables, and the final 1 replaces a
    // value already set. The setting stays in the process after this test.
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(UserDecimalPoint(), '.');
}

TEST(ShieldsText, CutsTowardsZeroToAWholeNumber) {
    // Cutting -0.5 must give "0" without a minus. 1e10 lies beyond 32 bits and is still written in
    // full, while NaN and infinity, which have no whole number, become "0".
    const std::vector<std::pair<float, std::string>> cases = {
        {200, "200"},
        {199.99f, "199"},
        {0.5f, "0"},
        {-0.5f, "0"},
        {-1.5f, "-1"},
        {1e10f, "10000000000"},
        {std::numeric_limits<float>::quiet_NaN(), "0"},
        {std::numeric_limits<float>::infinity(), "0"}};
    for (const auto& [shields, text] : cases) EXPECT_EQ(ShieldsText(shields), text) << shields;
}

TEST(RateText, PutsASpaceWhereTheSignWouldBe) {
    EXPECT_EQ(RateText(57), " 57");
    EXPECT_EQ(RateText(0), " 0");
    // The minus takes the place of the space, so -1 and 57 leave the same room in front of their
    // digits.
    EXPECT_EQ(RateText(-1), "-1");
}

TEST(CountText, IsDigitsWithAMinusWhenNegative) {
    EXPECT_EQ(CountText(0), "0");
    // The lowest 16-bit value has no positive counterpart in 16 bits, so it tests that the sign is
    // handled in a wider type.
    EXPECT_EQ(CountText(-32768), "-32768");
    EXPECT_EQ(CountText(12), "12");
}

}  // namespace
}  // namespace voidrun
