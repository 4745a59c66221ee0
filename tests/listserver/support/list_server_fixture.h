// A test with its own folder and game file, that runs the real list server in it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/lobby_client.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

namespace voidrun::listserver::testing {

class ListServerTest : public ::testing::Test {
  protected:
    std::string Db() const { return dir_.File("games.db"); }

    std::unique_ptr<ServerProcess> Start(const std::vector<std::string>& extra = {}) {
        auto server = std::make_unique<ServerProcess>(Db(), extra);
        EXPECT_TRUE(server->ok()) << "the server did not start:\n" << server->Log();
        return server;
    }

    // Requests from another lobby than the default client's 127.0.0.1.
    static constexpr uint32_t kOtherLobby = (127u << 24) | (82u << 8) | 1u;

    static std::string Add(int port, const std::string& name, const std::string& ip,
                           uint32_t from = 0) {
        return Post(port, "action=addgame&gamename=" + name + "&gameip=" + ip, from);
    }
    static std::string List(int port) { return Post(port, "action=listgames"); }
    static std::string Remove(int port, const std::string& names, uint32_t from = 0) {
        return Post(port, "action=removegames&gamelist=" + names, from);
    }

    // Polls until `done` holds or `limit` has passed; whether it held.
    static bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    TempDir dir_;
};

}  // namespace voidrun::listserver::testing
