// The game window's font must resolve to a readable file on this machine.
#include "platform/font_lookup.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace voidrun {
namespace {

TEST(FindFontFile, TheGamesFontResolvesToAReadableFile) {
    const std::string path = FindFontFile("Verdana");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(access(path.c_str(), R_OK), 0) << path;
}

TEST(FindFontFile, AnUnknownFamilyStillGetsTheSystemsSubstitute) {
    const std::string path = FindFontFile("No Such Family 8b1f");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(access(path.c_str(), R_OK), 0) << path;
}

}  // namespace
}  // namespace voidrun
