// Who a request comes from: the last X-Forwarded-For entry a trusted proxy adds.
#include "client_address.h"

#include <gtest/gtest.h>

namespace voidrun::listserver {
namespace {

TEST(ClientAddress, TheLastForwardedEntryIsTheClientAndMustBeAnAddress) {
    const struct {
        const char* value;
        const char* client;  // nullptr: no address
    } cases[] = {
        {"203.0.113.5", "203.0.113.5"},
        {"10.0.0.1, 203.0.113.5", "203.0.113.5"},  // earlier entries are the client's own word
        {"1.2.3.4,203.0.113.5 ", "203.0.113.5"},
        {"2001:db8::1", "2001:db8::1"},
        {"::ffff:203.0.113.5", "203.0.113.5"},
        {"203.0.113.5, unknown", nullptr},
        {"203.0.113.5:4711", nullptr},
        {"", nullptr},
        {"203.0.113.5,", nullptr},
        {"0203.0.113.5", nullptr},
    };
    for (const auto& c : cases) {
        const auto client = LastForwardedFor(c.value);
        if (c.client) {
            ASSERT_TRUE(client) << c.value;
            EXPECT_EQ(*client, c.client) << c.value;
        } else {
            EXPECT_FALSE(client) << c.value;
        }
    }
    EXPECT_EQ(WithPort("10.0.0.1", 80), "10.0.0.1:80");
    EXPECT_EQ(WithPort("::1", 80), "[::1]:80");
}

}  // namespace
}  // namespace voidrun::listserver
