// The real program giving up its rights: root and every capability, and no file handed to the
// service user by a path that a link could redirect.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/list_server_fixture.h"

namespace voidrun::listserver::testing {
namespace {

using namespace std::chrono_literals;

class PrivilegesTest : public ListServerTest {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root";
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody) GTEST_SKIP() << "needs the user nobody";
        nobody_ = nobody->pw_uid;
        // The service user's own folder, as a real installation gives it.
        ASSERT_EQ(
            ::chown(std::filesystem::path(Db()).parent_path().c_str(), nobody_, nobody->pw_gid), 0);
    }

    // The capability sets of a running process, as /proc shows them ("CapEff" ...).
    static std::string Capabilities(int pid) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        std::string sets;
        while (std::getline(status, line)) {
            if (line.rfind("Cap", 0) == 0 && line.rfind("CapBnd", 0) != 0) sets += line + "\n";
        }
        return sets;
    }

    static std::string NoCapabilities() {
        return "CapInh:\t0000000000000000\nCapPrm:\t0000000000000000\n"
               "CapEff:\t0000000000000000\nCapAmb:\t0000000000000000\n";
    }

    // Capabilities and no-new-privileges are kept per thread: every thread of the process must
    // have given them up, not only the one that asked. How many threads break the rule.
    static int ThreadsWithRights(int pid, int* threads) {
        *threads = 0;
        int with_rights = 0;
        const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
        for (const auto& task : std::filesystem::directory_iterator(tasks)) {
            ++*threads;
            std::ifstream status(task.path() / "status");
            std::string line;
            std::string sets;
            bool no_new_privileges = false;
            while (std::getline(status, line)) {
                if (line.rfind("Cap", 0) == 0 && line.rfind("CapBnd", 0) != 0) sets += line + "\n";
                if (line == "NoNewPrivs:\t1") no_new_privileges = true;
            }
            if (sets != NoCapabilities() || !no_new_privileges) {
                ADD_FAILURE() << task.path() << ":\n" << sets;
                ++with_rights;
            }
        }
        return with_rights;
    }

    uid_t nobody_ = 0;
};

TEST_F(PrivilegesTest, StartedAsRootItKeepsNoCapability) {
    auto server = Start({"--user", "nobody"});
    ASSERT_TRUE(server->ok());
    EXPECT_EQ(Capabilities(server->Pid()), NoCapabilities());
    EXPECT_EQ(List(server->port()), "EMPTY");
    int threads = 0;
    EXPECT_EQ(ThreadsWithRights(server->Pid(), &threads), 0);
    EXPECT_GT(threads, 30);  // the workers, the event threads, the watches
}

// As systemd starts it with AmbientCapabilities=CAP_NET_BIND_SERVICE: a normal user that may
// bind low ports. Once its port is open it needs the right no more.
TEST_F(PrivilegesTest, StartedByAUserWithTheBindCapabilityItGivesItUp) {
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv";
    auto server = std::make_unique<ServerProcess>(
        Db(), std::vector<std::string>{},
        std::vector<std::string>{"/usr/bin/setpriv", "--reuid=" + std::to_string(nobody_),
                                 "--regid=" + std::to_string(nobody_), "--clear-groups",
                                 "--inh-caps=+net_bind_service",
                                 "--ambient-caps=+net_bind_service"});
    ASSERT_TRUE(server->ok()) << server->Log();
    EXPECT_NE(server->Log().find("running as uid " + std::to_string(nobody_)), std::string::npos);
    EXPECT_EQ(Capabilities(server->Pid()), NoCapabilities());
    EXPECT_EQ(Add(server->port(), "Alpha", "127%2E0%2E84%2E1"), "SUCCESS");
    int threads = 0;
    EXPECT_EQ(ThreadsWithRights(server->Pid(), &threads), 0);
    EXPECT_GT(threads, 30);
}

// As the unit's dynamic user runs it, on a database that user may only read: that start fails and
// says which file is at fault, leaves nothing behind, and once the file is writable again the next
// start serves the games it holds. A companion file left read-only is named the same way.
TEST_F(PrivilegesTest, AReadOnlyDatabaseFailsItsStartAloneAndIsNamed) {
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv";
    const std::vector<std::string> as_nobody{
        "/usr/bin/setpriv", "--reuid=" + std::to_string(nobody_),
        "--regid=" + std::to_string(nobody_), "--clear-groups"};
    const std::vector<std::string> args{"--listen", "127.0.0.1", "--port", "0", "--db", Db()};
    {
        ServerProcess first(Db(), {}, as_nobody);
        ASSERT_TRUE(first.ok()) << first.Log();
        ASSERT_EQ(Add(first.port(), "Alpha", "127%2E0%2E84%2E1"), "SUCCESS");
        ASSERT_EQ(first.Stop(SIGTERM), 0) << first.Log();
    }
    const std::string wal = Db() + "-wal";
    const std::string shm = Db() + "-shm";
    std::filesystem::remove(wal);
    std::filesystem::remove(shm);

    ASSERT_EQ(::chmod(Db().c_str(), 0444), 0);
    const RunResult refused = RunListServer(args, as_nobody);
    EXPECT_EQ(refused.exit_code, 1) << refused.output;
    EXPECT_NE(
        refused.output.find("cannot open the game store: " + Db() + " cannot be written by uid " +
                            std::to_string(nobody_) + " (mode 0444"),
        std::string::npos)
        << refused.output;
    EXPECT_FALSE(std::filesystem::exists(wal));
    EXPECT_FALSE(std::filesystem::exists(shm));

    ASSERT_EQ(::chmod(Db().c_str(), 0644), 0);
    {
        ServerProcess again(Db(), {}, as_nobody);
        ASSERT_TRUE(again.ok()) << again.Log();
        EXPECT_EQ(List(again.port()), "127.0.84.1|Alpha;");
        ASSERT_EQ(again.Stop(SIGTERM), 0) << again.Log();
    }

    // A write-ahead log that the user cannot write, whoever left it.
    std::filesystem::remove(wal);
    std::filesystem::remove(shm);
    { std::ofstream(wal).flush(); }
    ASSERT_EQ(::chown(wal.c_str(), nobody_, nobody_), 0);
    ASSERT_EQ(::chmod(wal.c_str(), 0444), 0);
    const RunResult named = RunListServer(args, as_nobody);
    EXPECT_EQ(named.exit_code, 1) << named.output;
    EXPECT_NE(named.output.find(wal + " cannot be written by uid"), std::string::npos)
        << named.output;
}

// The folder belongs to the service user, who may swap its entries at any moment: here a link to
// a file of root's takes the place of the write-ahead log again and again while the server starts.
// Whatever the timing, root's file stays root's.
TEST_F(PrivilegesTest, ALinkSwappedInDuringStartUpNeverGetsAFileHandedOver) {
    voidrun::testing::TempFolder elsewhere;
    const std::string victim = elsewhere.File("secret");
    std::ofstream(victim) << "root only\n";
    ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
    const std::string wal = Db() + "-wal";
    const std::string link = Db() + "-link";

    {
        // An installation that has run before.
        ServerProcess first(Db(), {"--user", "nobody"});
        ASSERT_TRUE(first.ok()) << first.Log();
        ASSERT_EQ(Add(first.port(), "Alpha", "127%2E0%2E84%2E1"), "SUCCESS");
        ASSERT_EQ(first.Stop(SIGTERM), 0);
    }
    std::atomic<bool> done{false};
    std::thread swapper([&] {
        // The real file (the same one, so an open store goes on working) and the link trade
        // places as fast as the system allows; a start whose store opens the link fails, and is
        // simply repeated.
        while (!done.load()) {
            if (::access(link.c_str(), F_OK) != 0 && ::symlink(victim.c_str(), link.c_str()) != 0) {
                continue;
            }
            if (::renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, wal.c_str(), RENAME_EXCHANGE) != 0) {
                std::this_thread::sleep_for(100us);  // no log file while the store is closed
            }
        }
    });
    int started = 0;
    for (int i = 0; i < 80; ++i) {
        // Few store connections, so few opens that the link can spoil.
        ServerProcess server(Db(), {"--user", "nobody", "--threads", "1", "--event-threads", "1"});
        if (server.ok()) {
            ++started;
            server.Stop(SIGTERM);
        }
        struct stat st {};
        ASSERT_EQ(::stat(victim.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u) << "after start " << i;
    }
    done.store(true);
    swapper.join();
    EXPECT_GT(started, 0);
}

}  // namespace
}  // namespace voidrun::listserver::testing
