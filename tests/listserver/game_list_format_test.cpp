// The game list text: "EMPTY", and records in order with their closing character.
#include "game_list_format.h"

#include <gtest/gtest.h>

namespace voidrun::listserver {
namespace {

TEST(FormatGameList, NoGamesIsEmpty) {
    EXPECT_EQ(FormatGameList({}), "EMPTY");
}

TEST(FormatGameList, OneGameIsAddressBarNameAndTheClosingCharacter) {
    EXPECT_EQ(FormatGameList({{"10.0.0.5", "Big Fight"}}), "10.0.0.5|Big Fight;");
}

TEST(FormatGameList, RecordsAreJoinedByEqualsInTheGivenOrderWithoutATrailingOne) {
    EXPECT_EQ(FormatGameList({{"10.0.0.5", "Zed"}, {"192.168.1.2", "Alpha"}, {"1.2.3.4", "M"}}),
              "10.0.0.5|Zed;=192.168.1.2|Alpha;=1.2.3.4|M;");
}

}  // namespace
}  // namespace voidrun::listserver
