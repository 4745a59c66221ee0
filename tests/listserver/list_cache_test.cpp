// The list reply kept ready: records in the order of the games' ids, edits, and a full reading.
#include "list_cache.h"

#include <gtest/gtest.h>

namespace voidrun::listserver {
namespace {

TEST(ListCache, EditsAndReadingsKeepTheRecordsInTheOrderOfAddition) {
    ListCache cache;
    EXPECT_EQ(cache.Current()->body, "EMPTY");
    const auto before = cache.Current();
    cache.Added(7, "10.0.0.7", "Seven");
    cache.Added(3, "10.0.0.3", "Three");
    EXPECT_EQ(cache.Current()->body, "10.0.0.3|Three;=10.0.0.7|Seven;");
    EXPECT_EQ(cache.Current()->games, 2u);
    // A reply handed out stays as it was.
    EXPECT_EQ(before->body, "EMPTY");
    cache.Removed(3);
    cache.Removed(99);
    EXPECT_EQ(cache.Current()->body, "10.0.0.7|Seven;");
    cache.Reload([] {
        return std::vector<StoredGame>{{2, "Two", "10.0.0.2", 0, "", 0},
                                       {9, "Nine", "10.0.0.9", 0, "", 0}};
    });
    EXPECT_EQ(cache.Current()->body, "10.0.0.2|Two;=10.0.0.9|Nine;");
    cache.Removed(2);
    cache.Removed(9);
    EXPECT_EQ(cache.Current()->body, "EMPTY");
    EXPECT_EQ(cache.Current()->games, 0u);
}

// A reading that fails leaves the list as it was.
TEST(ListCache, AFailedReadingChangesNothing) {
    ListCache cache;
    cache.Added(1, "10.0.0.1", "One");
    EXPECT_THROW(cache.Reload([]() -> std::vector<StoredGame> { throw StoreError("gone"); }),
                 StoreError);
    EXPECT_EQ(cache.Current()->body, "10.0.0.1|One;");
}

}  // namespace
}  // namespace voidrun::listserver
