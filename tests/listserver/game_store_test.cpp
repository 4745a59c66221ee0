// The SQLite game store: order of addition, unique names under concurrency, persistence, WAL mode.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "sqlite_db.h"
#include "sqlite_game_store.h"
#include "temp_folder.h"

namespace voidrun::listserver {
namespace {

using voidrun::testing::TempFolder;

// Keeps the order ListGames returns, so comparing the result checks the sequence as well as the
// set of names.
std::vector<std::string> Names(GameStore& store) {
    std::vector<std::string> names;
    for (const StoredGame& g : store.ListGames()) names.push_back(g.name);
    return names;
}

TEST(GameStore, ListsGamesInTheOrderTheyWereAddedEvenAfterRemovals) {
    TempFolder dir;
    SqliteGameStore store(dir.File("games.db"), 2);
    EXPECT_TRUE(store.ListGames().empty());
    ASSERT_EQ(store.Insert("Alpha", "10.0.0.1", 1000), InsertResult::Added);
    ASSERT_EQ(store.Insert("Beta", "10.0.0.2", 2000), InsertResult::Added);
    ASSERT_EQ(store.Insert("Gamma", "10.0.0.3", 3000), InsertResult::Added);
    // Removing the newest game must not let the next one take its place in the order.
    ASSERT_TRUE(store.Remove(store.FindByName("Gamma")->id));
    ASSERT_TRUE(store.Remove(store.FindByName("Alpha")->id));
    ASSERT_EQ(store.Insert("Delta", "10.0.0.4", 4000), InsertResult::Added);
    ASSERT_EQ(store.Insert("Alpha", "10.0.0.5", 5000), InsertResult::Added);
    EXPECT_EQ(Names(store), (std::vector<std::string>{"Beta", "Delta", "Alpha"}));

    const auto alpha = store.FindByName("Alpha");
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->address, "10.0.0.5");
    EXPECT_EQ(alpha->added_ms, 5000);
}

TEST(GameStore, NamesAreUniqueAndComparedExactly) {
    TempFolder dir;
    SqliteGameStore store(dir.File("games.db"), 1);
    ASSERT_EQ(store.Insert("Big Fight", "10.0.0.1", 1), InsertResult::Added);
    EXPECT_EQ(store.Insert("Big Fight", "10.0.0.2", 2), InsertResult::NameTaken);
    EXPECT_EQ(store.Insert("big fight", "10.0.0.3", 3), InsertResult::Added);
    EXPECT_EQ(store.Insert("Big Fight ", "10.0.0.4", 4), InsertResult::Added);
    EXPECT_EQ(store.FindByName("Big Fight")->address, "10.0.0.1");
    EXPECT_FALSE(store.FindByName("Big"));
}

TEST(GameStore, NamesThatLookLikeSqlAreStoredAsPlainText) {
    TempFolder dir;
    SqliteGameStore store(dir.File("games.db"), 1);
    const std::string name = "x'); DROP TABLE games; --";
    ASSERT_EQ(store.Insert(name, "10.0.0.1", 1), InsertResult::Added);
    ASSERT_EQ(store.Insert("Other", "10.0.0.2", 2), InsertResult::Added);
    EXPECT_EQ(Names(store), (std::vector<std::string>{name, "Other"}));
}

TEST(GameStore, RemoveIsByIdAndReportsWhetherTheGameWasThere) {
    TempFolder dir;
    SqliteGameStore store(dir.File("games.db"), 1);
    store.Insert("Alpha", "10.0.0.1", 1);
    const int64_t old_id = store.FindByName("Alpha")->id;
    ASSERT_TRUE(store.Remove(old_id));
    EXPECT_FALSE(store.Remove(old_id));
    // A new game under the old name is a different game: the old id does not reach it.
    store.Insert("Alpha", "10.0.0.2", 2);
    EXPECT_FALSE(store.Remove(old_id));
    EXPECT_EQ(Names(store), (std::vector<std::string>{"Alpha"}));
}

TEST(GameStore, ReplaceSwapsTheGameOnlyWhileTheOldOneHoldsTheName) {
    TempFolder dir;
    SqliteGameStore store(dir.File("games.db"), 1);
    store.Insert("Alpha", "10.0.0.1", 1);
    store.Insert("Beta", "10.0.0.2", 2);
    const int64_t old_id = store.FindByName("Alpha")->id;
    ASSERT_EQ(store.Replace({old_id}, "Alpha", "10.0.0.9", 3), InsertResult::Added);
    // The replacement is a new addition: it moves to the end of the list.
    EXPECT_EQ(Names(store), (std::vector<std::string>{"Beta", "Alpha"}));
    EXPECT_EQ(store.FindByName("Alpha")->address, "10.0.0.9");
    // A second replacement of the same old game finds the name held by the new one.
    EXPECT_EQ(store.Replace({old_id}, "Alpha", "10.0.0.8", 4), InsertResult::NameTaken);
    EXPECT_EQ(store.FindByName("Alpha")->address, "10.0.0.9");
    EXPECT_EQ(store.ListGames().size(), 2u);
}

TEST(GameStore, GamesSurviveClosingAndReopeningTheFile) {
    TempFolder dir;
    const std::string path = dir.File("games.db");
    {
        SqliteGameStore store(path, 3);
        store.Insert("Alpha", "10.0.0.1", 11);
        store.Insert("Beta", "10.0.0.2", 22);
    }
    SqliteGameStore reopened(path, 3);
    const auto games = reopened.ListGames();
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(games[0].name, "Alpha");
    EXPECT_EQ(games[0].added_ms, 11);
    EXPECT_EQ(games[1].address, "10.0.0.2");
}

TEST(GameStore, TheFileIsInWalMode) {
    TempFolder dir;
    const std::string path = dir.File("games.db");
    SqliteGameStore store(path, 1);
    store.Insert("Alpha", "10.0.0.1", 1);
    SqliteConnection other(path);
    EXPECT_EQ(other.QueryText("PRAGMA journal_mode"), "wal");
}

TEST(GameStore, ConcurrentInsertsOfOneNameGiveExactlyOneAddition) {
    TempFolder dir;
    constexpr int kThreads = 16;
    SqliteGameStore store(dir.File("games.db"), kThreads);
    for (int round = 0; round < 10; ++round) {
        const std::string name = "Race " + std::to_string(round);
        std::atomic<int> ready{0};
        std::atomic<int> added{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                ready.fetch_add(1);
                while (ready.load() < kThreads) std::this_thread::yield();
                const std::string address = "10.0.0." + std::to_string(t + 1);
                if (store.Insert(name, address, round) == InsertResult::Added) added.fetch_add(1);
            });
        }
        for (auto& thread : threads) thread.join();
        EXPECT_EQ(added.load(), 1) << name;
    }
    EXPECT_EQ(store.ListGames().size(), 10u);
}

// Under the address rule the adder's own games at the address give way in the same step, and a
// game of another adder there refuses the addition, however many adds run at once.
TEST(GameStore, OneGamePerAddressHoldsInTheAdditionsOwnStep) {
    TempFolder dir;
    SqliteGameStore store(dir.File("games.db"), 4);
    const Admission own{"10.9.0.1", SIZE_MAX, SIZE_MAX, true};
    const Admission other{"10.9.0.2", SIZE_MAX, SIZE_MAX, true};
    int64_t first = 0;
    ASSERT_EQ(store.Insert("Alpha", "10.0.0.1", 1, own, &first), InsertResult::Added);
    std::vector<int64_t> gave_way;
    int64_t second = 0;
    ASSERT_EQ(store.Insert("Beta", "10.0.0.1", 2, own, &second, &gave_way), InsertResult::Added);
    EXPECT_EQ(gave_way, std::vector<int64_t>{first});
    gave_way.clear();
    EXPECT_EQ(store.Insert("Gamma", "10.0.0.1", 3, other, nullptr, &gave_way),
              InsertResult::AddressTaken);
    EXPECT_TRUE(gave_way.empty());
    // Replacing the other's game by id is what frees the address for a stranger.
    EXPECT_EQ(store.Replace({second}, "Gamma", "10.0.0.1", 4, other), InsertResult::Added);
    ASSERT_EQ(store.ListGames().size(), 1u);
    EXPECT_EQ(store.ListGames()[0].name, "Gamma");

    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::atomic<int> added{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            const Admission mine{"10.9.1." + std::to_string(t), SIZE_MAX, SIZE_MAX, true};
            const std::string name = std::string("Racer") + static_cast<char>('a' + t);
            if (store.Insert(name, "10.0.0.2", 5, mine) == InsertResult::Added) added.fetch_add(1);
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(added.load(), 1);
    EXPECT_EQ(store.ListGames().size(), 2u);
}

TEST(GameStore, AFileThatIsNotADatabaseIsRefused) {
    TempFolder dir;
    const std::string path = dir.File("games.db");
    std::ofstream(path) << "this is not a database file, just some text that fills a page......";
    EXPECT_THROW(SqliteGameStore(path, 1), SqliteError);
}

// A file of the version before keeps its games; their hosts start with no silence noted.
TEST(GameStore, AFileOfThePreviousSchemaIsUpgradedWithItsGames) {
    TempFolder dir;
    const std::string path = dir.File("games.db");
    {
        SqliteConnection db(path);
        db.Exec(
            "CREATE TABLE games (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE,"
            " address TEXT NOT NULL, added_ms INTEGER NOT NULL, source TEXT NOT NULL DEFAULT '')"
            " STRICT");
        db.Exec(
            "INSERT INTO games (name, address, added_ms, source) VALUES "
            "('Alpha', '10.0.0.1', 5, '10.9.9.1')");
        db.Exec("PRAGMA user_version = 2");
    }
    SqliteGameStore store(path, 1);
    const auto alpha = store.FindByName("Alpha");
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->source, "10.9.9.1");
    EXPECT_EQ(alpha->silent_since_ms, 0);
    EXPECT_EQ(store.MarkSilent(alpha->id, 100), 100);
    EXPECT_EQ(store.MarkSilent(alpha->id, 200), 100);  // the first silence counts
    store.MarkAlive(alpha->id);
    EXPECT_EQ(store.FindByAddress("10.0.0.1")->silent_since_ms, 0);
    EXPECT_EQ(store.MarkSilent(alpha->id + 1, 100), std::nullopt);  // no such game
    SqliteConnection check(path);
    EXPECT_EQ(check.QueryText("PRAGMA user_version"), "3");
}

TEST(GameStore, AFileFromANewerSchemaIsRefused) {
    TempFolder dir;
    const std::string path = dir.File("games.db");
    {
        SqliteConnection db(path);
        db.Exec("PRAGMA user_version = 99");
    }
    EXPECT_THROW(SqliteGameStore(path, 1), SqliteError);
}

}  // namespace
}  // namespace voidrun::listserver
