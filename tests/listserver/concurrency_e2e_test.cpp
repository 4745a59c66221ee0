// The real program under adds that arrive at the same moment: the rules that span games (one game
// per host address) hold however the requests interleave.
#include <gtest/gtest.h>

#include "support/list_server_fixture.h"

namespace voidrun::listserver::testing {
namespace {

// Nothing answers pings on 127.0.85.x, and no game here is old enough to be pinged.
using ConcurrencyTest = ListServerTest;

constexpr uint32_t Lobby(uint8_t d) {
    return (127u << 24) | (85u << 8) | d;
}

// 20 adds of different names for one host address at once, from the host's own lobby and from
// 20 lobbies: one game at the address in the end. The host's own lobby replaces its games there
// (each add answered SUCCESS was listed until the next one took its place); of the strangers'
// adds exactly one succeeds.
TEST_F(ConcurrencyTest, SimultaneousAddsForOneHostAddressLeaveOneGameThere) {
    auto server = Start({"--max-games-per-address", "100"});
    ASSERT_TRUE(server->ok());
    const int port = server->port();
    constexpr int kAdds = 20;
    struct Case {
        const char* what;
        std::string address;
        bool own_lobby;
    } cases[] = {{"own lobby", "127%2E0%2E85%2E10", true},
                 {"many lobbies", "127%2E0%2E85%2E11", false}};
    std::vector<std::string> expected_records;
    for (const Case& c : cases) {
        std::vector<std::function<std::string()>> adds;
        std::vector<std::string> names;
        for (int i = 0; i < kAdds; ++i) {
            names.push_back(std::string(c.own_lobby ? "Own" : "Strange") +
                            static_cast<char>('a' + i));
            const uint32_t from = c.own_lobby ? Lobby(1) : Lobby(static_cast<uint8_t>(20 + i));
            adds.push_back([&, i, from] { return Add(port, names[i], c.address, from); });
        }
        const std::vector<std::string> replies = AllAtOnce(adds);
        int success = 0;
        for (const std::string& r : replies) {
            success += r == "SUCCESS";
            EXPECT_TRUE(r == "SUCCESS" || r == "EXISTS") << c.what << ": " << r;
        }
        if (c.own_lobby) {
            EXPECT_EQ(success, kAdds) << c.what;
        } else {
            EXPECT_EQ(success, 1) << c.what;
        }
        const std::string address = std::string("127.0.85.") + (c.own_lobby ? "10" : "11");
        int at_address = 0;
        std::string record;
        for (const std::string& r : Records(List(port))) {
            if (r.rfind(address + "|", 0) == 0) {
                ++at_address;
                record = r;
            }
        }
        EXPECT_EQ(at_address, 1) << c.what << ": " << List(port);
        expected_records.push_back(record);
    }
    EXPECT_EQ(Records(List(port)), expected_records);
}

}  // namespace
}  // namespace voidrun::listserver::testing
