// Shared liveness answers: one probe per address at a time, answers reused while fresh.
#include "shared_liveness_check.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace voidrun::listserver {
namespace {

using Clock = SharedLivenessCheck::Clock;
using std::chrono::milliseconds;

// Counts how often each address reaches the real probe; can hold a probe until released.
class CountingProbe : public LivenessCheck {
  public:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<uint32_t> probed;
    int running = 0;
    bool hold = false;
    bool fail = false;
    Liveness answer = Liveness::Silent;

    std::vector<Liveness> Check(const std::vector<uint32_t>& addresses) override {
        std::unique_lock lock(mutex);
        probed.insert(probed.end(), addresses.begin(), addresses.end());
        ++running;
        changed.notify_all();
        changed.wait(lock, [&] { return !hold; });
        --running;
        if (fail) throw std::runtime_error("no socket");
        return std::vector<Liveness>(addresses.size(), answer);
    }
    void Release() {
        std::lock_guard lock(mutex);
        hold = false;
        changed.notify_all();
    }
    void WaitUntilRunning() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return running > 0; });
    }
};

class SharedLivenessCheckTest : public ::testing::Test {
  protected:
    CountingProbe probe_;
    Clock::time_point now_ = Clock::time_point(std::chrono::hours(1));
    std::atomic<int> clock_reads_{0};
    SharedLivenessCheck shared_{probe_, milliseconds(5000), [this] {
                                    ++clock_reads_;
                                    return now_;
                                }};
};

TEST_F(SharedLivenessCheckTest, CallersAskingDuringAProbeWaitForItInsteadOfPingingAgain) {
    probe_.hold = true;
    std::vector<Liveness> first;
    std::thread t1([&] { first = shared_.Check({1, 2}); });
    probe_.WaitUntilRunning();
    std::vector<Liveness> second;
    std::thread t2([&] { second = shared_.Check({2}); });
    // Each call reads the clock once on entry, under the lock that also guards the lookup; once
    // the second call has read it, it has found (or is finding) the probe still in flight.
    while (clock_reads_.load() < 2) std::this_thread::yield();
    probe_.Release();
    t1.join();
    t2.join();
    EXPECT_EQ(probe_.probed, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(first, (std::vector<Liveness>{Liveness::Silent, Liveness::Silent}));
    EXPECT_EQ(second, (std::vector<Liveness>{Liveness::Silent}));
}

TEST_F(SharedLivenessCheckTest, AnAnswerIsReusedWhileFreshAndAskedAgainAfterwards) {
    probe_.answer = Liveness::Alive;
    EXPECT_EQ(shared_.Check({7}), (std::vector<Liveness>{Liveness::Alive}));
    now_ += milliseconds(4999);
    probe_.answer = Liveness::Silent;
    EXPECT_EQ(shared_.Check({7}), (std::vector<Liveness>{Liveness::Alive}));
    EXPECT_EQ(probe_.probed.size(), 1u);
    now_ += milliseconds(1);
    EXPECT_EQ(shared_.Check({7}), (std::vector<Liveness>{Liveness::Silent}));
    EXPECT_EQ(probe_.probed.size(), 2u);
}

// A question asked after an answer came is not given that answer: the host may have gone since.
TEST_F(SharedLivenessCheckTest, AnAnswerFromBeforeTheQuestionIsNotReused) {
    probe_.answer = Liveness::Alive;
    EXPECT_EQ(shared_.Check({7}), (std::vector<Liveness>{Liveness::Alive}));
    const Clock::time_point asked = now_ + milliseconds(1);
    now_ = asked;
    probe_.answer = Liveness::Silent;
    EXPECT_EQ(shared_.CheckAskedAt({7}, asked), (std::vector<Liveness>{Liveness::Silent}));
    EXPECT_EQ(probe_.probed.size(), 2u);
    // That new answer serves the questions of its time and later ones while it is fresh.
    EXPECT_EQ(shared_.CheckAskedAt({7}, asked), (std::vector<Liveness>{Liveness::Silent}));
    EXPECT_EQ(shared_.Check({7}), (std::vector<Liveness>{Liveness::Silent}));
    EXPECT_EQ(probe_.probed.size(), 2u);
}

// A probe begun before the question and still running is waited for, then the address is asked
// once more: never two probes of one address at a time.
TEST_F(SharedLivenessCheckTest, AQuestionDuringAnEarlierProbeWaitsForItThenAsksAgain) {
    probe_.hold = true;
    std::vector<Liveness> first;
    std::thread t1([&] { first = shared_.Check({8}); });
    probe_.WaitUntilRunning();
    now_ += milliseconds(10);
    std::vector<Liveness> second;
    std::thread t2([&] { second = shared_.CheckAskedAt({8}, now_); });
    while (clock_reads_.load() < 2) std::this_thread::yield();
    {
        std::lock_guard lock(probe_.mutex);
        EXPECT_EQ(probe_.probed.size(), 1u);
        probe_.answer = Liveness::Alive;
    }
    probe_.Release();
    t1.join();
    t2.join();
    EXPECT_EQ(probe_.probed, (std::vector<uint32_t>{8, 8}));
    EXPECT_EQ(first, (std::vector<Liveness>{Liveness::Alive}));
    EXPECT_EQ(second, (std::vector<Liveness>{Liveness::Alive}));
}

TEST_F(SharedLivenessCheckTest, AnAddressNamedTwiceInOneCallIsProbedOnce) {
    EXPECT_EQ(shared_.Check({3, 4, 3}).size(), 3u);
    EXPECT_EQ(probe_.probed, (std::vector<uint32_t>{3, 4}));
}

TEST_F(SharedLivenessCheckTest, AProbeThatFailsCountsAsAliveSoNothingIsDropped) {
    probe_.fail = true;
    EXPECT_EQ(shared_.Check({5, 6}), (std::vector<Liveness>{Liveness::Alive, Liveness::Alive}));
}

}  // namespace
}  // namespace voidrun::listserver
