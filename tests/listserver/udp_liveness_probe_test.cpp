// The UDP probe against real responders on loopback addresses of this test's own, port 28808.
#include "udp_liveness_probe.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <thread>

#include "support/udp_responder.h"

namespace voidrun::listserver {
namespace {

using testing::UdpResponder;

uint32_t Ip(const char* text) {
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return ntohl(a.s_addr);
}

// Nothing listens on 127.0.83.200.
constexpr const char* kSilentHost = "127.0.83.200";

ProbeSettings Settings(int tries, int window_ms) {
    return ProbeSettings{tries, std::chrono::milliseconds(window_ms)};
}

TEST(IsLivenessReply, WantsVThenDigitsThenBar) {
    EXPECT_TRUE(IsLivenessReply("V2|Ace                 "));
    EXPECT_TRUE(IsLivenessReply("V23|x"));
    EXPECT_FALSE(IsLivenessReply("V|Ace"));
    EXPECT_FALSE(IsLivenessReply("V2Ace"));
    EXPECT_FALSE(IsLivenessReply("P"));
    EXPECT_FALSE(IsLivenessReply("A1"));
    EXPECT_FALSE(IsLivenessReply("v2|Ace"));
    EXPECT_FALSE(IsLivenessReply(""));
}

TEST(UdpLivenessProbe, TellsAnsweringHostsFromSilentOnesInTheOrderAsked) {
    UdpResponder first("127.0.83.1");
    UdpResponder second("127.0.83.2", "V5|Bob                 ");
    ASSERT_TRUE(first.ok() && second.ok()) << first.error() << second.error();
    UdpLivenessProbe probe(Settings(3, 1500));
    EXPECT_EQ(probe.Check({Ip("127.0.83.1"), Ip(kSilentHost), Ip("127.0.83.2")}),
              (std::vector<Liveness>{Liveness::Alive, Liveness::Silent, Liveness::Alive}));
}

TEST(UdpLivenessProbe, StopsPingingAHostOnceItHasAnswered) {
    UdpResponder host("127.0.83.3");
    ASSERT_TRUE(host.ok()) << host.error();
    // Tries 1 s apart: the answer to the first is back long before the second is due.
    UdpLivenessProbe probe(Settings(3, 3000));
    EXPECT_EQ(probe.Check({Ip("127.0.83.3")}), (std::vector<Liveness>{Liveness::Alive}));
    EXPECT_EQ(host.pings(), 1);
}

TEST(UdpLivenessProbe, RetriesWithinTheWindowSoALateAnswerCounts) {
    UdpResponder slow("127.0.83.4", "V1|Ace                 ", /*ignore_first=*/2);
    ASSERT_TRUE(slow.ok()) << slow.error();
    UdpLivenessProbe probe(Settings(3, 1500));
    EXPECT_EQ(probe.Check({Ip("127.0.83.4")}), (std::vector<Liveness>{Liveness::Alive}));
    EXPECT_EQ(slow.pings(), 3);
}

TEST(UdpLivenessProbe, AHostThatNeverAnswersGetsExactlyTheTriesAndIsSilent) {
    UdpResponder mute("127.0.83.5", "V1|Ace                 ", /*ignore_first=*/1000);
    ASSERT_TRUE(mute.ok()) << mute.error();
    UdpLivenessProbe probe(Settings(3, 900));
    EXPECT_EQ(probe.Check({Ip("127.0.83.5")}), (std::vector<Liveness>{Liveness::Silent}));
    // The last ping was sent well before the window closed, but the responder counts on its own
    // thread: give it a moment to catch up, then make sure no fourth one came.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (mute.pings() < 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(mute.pings(), 3);
}

TEST(UdpLivenessProbe, AnAnswerThatIsNotAVReplyDoesNotCount) {
    UdpResponder wrong("127.0.83.6", "A1");
    ASSERT_TRUE(wrong.ok()) << wrong.error();
    UdpLivenessProbe probe(Settings(2, 600));
    EXPECT_EQ(probe.Check({Ip("127.0.83.6")}), (std::vector<Liveness>{Liveness::Silent}));
}

}  // namespace
}  // namespace voidrun::listserver
