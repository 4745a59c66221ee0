// The list reply kept ready: records in the order of the games' ids, edits, and a full reading.
#include "list_cache.h"

#include <gtest/gtest.h>

#include <map>

#include "game_list_format.h"

namespace voidrun::listserver {
namespace {

TEST(ListCache, EditsAndReadingsKeepTheRecordsInTheOrderOfAddition) {
    ListCache cache;
    EXPECT_EQ(cache.Current()->Body(), "EMPTY");
    const auto before = cache.Current();
    cache.Added(7, "10.0.0.7", "Seven");
    cache.Added(3, "10.0.0.3", "Three");
    EXPECT_EQ(cache.Current()->Body(), "10.0.0.3|Three;=10.0.0.7|Seven;");
    EXPECT_EQ(cache.Current()->games, 2u);
    // A reply handed out stays as it was.
    EXPECT_EQ(before->Body(), "EMPTY");
    cache.Removed(3);
    cache.Removed(99);
    EXPECT_EQ(cache.Current()->Body(), "10.0.0.7|Seven;");
    cache.Reload([] {
        return std::vector<StoredGame>{{2, "Two", "10.0.0.2", 0, "", 0},
                                       {9, "Nine", "10.0.0.9", 0, "", 0}};
    });
    EXPECT_EQ(cache.Current()->Body(), "10.0.0.2|Two;=10.0.0.9|Nine;");
    cache.Removed(2);
    cache.Removed(9);
    EXPECT_EQ(cache.Current()->Body(), "EMPTY");
    EXPECT_EQ(cache.Current()->games, 0u);
}

// Additions and removals edit a copy of the reply; every order of them must read as the records
// joined from scratch would.
TEST(ListCache, EditedRepliesReadAsRepliesJoinedAnew) {
    ListCache cache;
    std::map<int64_t, std::string> games;
    const auto expected = [&] {
        std::vector<ListedGame> listed;
        for (const auto& [id, name] : games)
            listed.push_back({"10.0.0." + std::to_string(id), name});
        return FormatGameList(listed);
    };
    // Names that hold one another ("Ab" inside "Xab") must not be cut out by mistake.
    const std::vector<std::pair<int64_t, std::string>> adds = {{1, "Ab"}, {2, "Xab"},  {3, "Ab b"},
                                                               {5, "B"},  {4, "Late"}, {6, "Ab"}};
    for (const auto& [id, name] : adds) {
        if (name == "Ab" && id == 6) {
            cache.Removed(1);
            games.erase(1);
        }
        cache.Added(id, "10.0.0." + std::to_string(id), name);
        games[id] = name;
        ASSERT_EQ(cache.Current()->Body(), expected()) << id;
    }
    for (const int64_t id : {3, 6, 2, 4, 5}) {
        cache.Removed(id);
        games.erase(id);
        ASSERT_EQ(cache.Current()->Body(), expected()) << id;
        EXPECT_EQ(cache.Current()->games, games.size());
    }
    EXPECT_EQ(cache.Current()->Body(), "EMPTY");
}

// Games added last are written on after the bytes of the replies already handed out, which share
// them: every reply handed out must still read as it did, past any number of such additions,
// regrowths of the bytes, a removal and an addition out of order.
TEST(ListCache, RepliesHandedOutStayAsTheyWereWhileTheListGrowsOn) {
    ListCache cache;
    std::vector<std::pair<std::shared_ptr<const ListReply>, std::string>> handed_out;
    std::string expected;
    const auto add = [&](int64_t id) {
        const std::string record = "10.0.1." + std::to_string(id) + "|G" + std::to_string(id) + ";";
        cache.Added(id, "10.0.1." + std::to_string(id), "G" + std::to_string(id));
        expected += (expected.empty() ? "" : "=") + record;
    };
    for (int64_t id = 10; id < 300; ++id) {
        add(id);
        if (id == 150) {
            cache.Removed(10);
            expected.erase(0, expected.find('=') + 1);
        }
        ASSERT_EQ(cache.Current()->Body(), expected) << id;
        handed_out.emplace_back(cache.Current(), expected);
    }
    cache.Added(5, "10.0.1.5", "G5");
    expected = "10.0.1.5|G5;=" + expected;
    add(300);
    EXPECT_EQ(cache.Current()->Body(), expected);
    EXPECT_EQ(cache.Current()->games, 291u);
    for (const auto& [reply, body] : handed_out) ASSERT_EQ(reply->Body(), body);
}

// A reading of a shared store that took in a game before its adder's own edit came: the game is
// listed once, wherever it stands, and a changed record replaces the one read.
TEST(ListCache, AGameTheReadingTookInAlreadyIsListedOnce) {
    ListCache cache;
    cache.Reload([] {
        return std::vector<StoredGame>{{4, "Four", "10.0.0.4", 0, "", 0},
                                       {5, "Five", "10.0.0.5", 0, "", 0}};
    });
    cache.Added(5, "10.0.0.5", "Five");
    cache.Added(4, "10.0.0.4", "Four");
    EXPECT_EQ(cache.Current()->Body(), "10.0.0.4|Four;=10.0.0.5|Five;");
    EXPECT_EQ(cache.Current()->games, 2u);
    cache.Added(4, "10.0.0.44", "Four");
    EXPECT_EQ(cache.Current()->Body(), "10.0.0.44|Four;=10.0.0.5|Five;");
    EXPECT_EQ(cache.Current()->games, 2u);
}

// Two adds at once for one address: the second replaced the first in the store, and told the
// list so before the first one's addition was told. The replaced game is never listed.
TEST(ListCache, AGameRemovedBeforeItsAdditionWasToldIsNotListed) {
    ListCache cache;
    cache.Added(1, "10.0.0.1", "One");
    cache.Removed(2);
    cache.Added(3, "10.0.0.2", "Three");
    cache.Added(2, "10.0.0.2", "Two");
    EXPECT_EQ(cache.Current()->Body(), "10.0.0.1|One;=10.0.0.2|Three;");
    EXPECT_EQ(cache.Current()->games, 2u);
    // A reading in between lists what the store holds; the late addition still lists nothing.
    cache.Removed(5);
    cache.Reload([] {
        return std::vector<StoredGame>{{1, "One", "10.0.0.1", 0, "", 0},
                                       {6, "Six", "10.0.0.6", 0, "", 0}};
    });
    cache.Added(5, "10.0.0.6", "Five");
    EXPECT_EQ(cache.Current()->Body(), "10.0.0.1|One;=10.0.0.6|Six;");
}

// A reading that fails leaves the list as it was.
TEST(ListCache, AFailedReadingChangesNothing) {
    ListCache cache;
    cache.Added(1, "10.0.0.1", "One");
    EXPECT_THROW(cache.Reload([]() -> std::vector<StoredGame> { throw StoreError("gone"); }),
                 StoreError);
    EXPECT_EQ(cache.Current()->Body(), "10.0.0.1|One;");
}

}  // namespace
}  // namespace voidrun::listserver
