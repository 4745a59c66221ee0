// The broadcast addresses of this machine's own networks, read from its interfaces.
#include "local_broadcasts.h"

#include <gtest/gtest.h>

namespace voidrun::listserver {
namespace {

// Every machine, and every network namespace with its loopback up, has 127.0.0.1/8.
TEST(LocalBroadcasts, KnowsTheLoopbackNetworksBroadcastAndNotItsHosts) {
    LocalBroadcasts broadcasts;
    EXPECT_TRUE(broadcasts.Contains(0x7FFFFFFFu));   // 127.255.255.255
    EXPECT_FALSE(broadcasts.Contains(0x7F000001u));  // 127.0.0.1
    EXPECT_FALSE(broadcasts.Contains(0x7F005401u));  // 127.0.84.1
}

}  // namespace
}  // namespace voidrun::listserver
