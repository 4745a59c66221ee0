// A test with its own folder and game file, that runs the real list server in it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/lobby_client.h"
#include "support/server_process.h"
#include "temp_folder.h"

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

    // Sends every request at once, each from a lobby thread of its own that starts once all are
    // ready; the replies, in the order of the requests.
    static std::vector<std::string> AllAtOnce(
        const std::vector<std::function<std::string()>>& requests) {
        std::vector<std::string> replies(requests.size());
        std::atomic<size_t> ready{0};
        std::vector<std::thread> lobbies;
        for (size_t i = 0; i < requests.size(); ++i) {
            lobbies.emplace_back([&, i] {
                ready.fetch_add(1);
                while (ready.load() < requests.size()) std::this_thread::yield();
                replies[i] = requests[i]();
            });
        }
        for (auto& t : lobbies) t.join();
        return replies;
    }

    // The records of a list reply ("EMPTY": none).
    static std::vector<std::string> Records(const std::string& list) {
        std::vector<std::string> records;
        if (list == "EMPTY") return records;
        size_t from = 0;
        while (from <= list.size()) {
            const size_t to = std::min(list.find('=', from), list.size());
            if (to > from) records.push_back(list.substr(from, to - from));
            from = to + 1;
        }
        return records;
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

    voidrun::testing::TempFolder dir_;
};

}  // namespace voidrun::listserver::testing
