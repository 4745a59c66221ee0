// The tick counter's sleep: it ends at its tick, and early when a signal comes.
#include "platform/system_clock.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "base/tick.h"

namespace voidrun {
namespace {

// Runs the real sleep against the real tick counter, once to its end and once cut short by a
// signal from a second thread. The empty handler matters: the default action of SIGUSR1 would end
// the process.
void Ignore(int) {}

TEST(SleepUntilTick, EndsAtItsTick) {
    SystemTickCounter clock;
    const int32_t wake = TickAfter(clock.GetTickCount(), 30);
    SleepUntilTick(wake);
    EXPECT_GE(TicksSince(clock.GetTickCount(), wake), 0);
}

TEST(SleepUntilTick, ASignalEndsItEarlySoTheCallerCanSeeTheQuitRequest) {
    struct sigaction action {};
    action.sa_handler = Ignore;
    struct sigaction old {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);
    const pthread_t sleeper = pthread_self();
    std::thread signaller([sleeper] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Aimed at the sleeping thread, because a signal sent to the whole process could be
        // delivered to another thread and leave the sleep running.
        pthread_kill(sleeper, SIGUSR1);
    });
    SystemTickCounter clock;
    const int32_t start = clock.GetTickCount();
    SleepUntilTick(TickAfter(start, 60000));  // a minute away
    const int32_t slept = TicksSince(clock.GetTickCount(), start);
    signaller.join();
    sigaction(SIGUSR1, &old, nullptr);
    EXPECT_LT(slept, 30000) << "the sleep went on after the signal";
}

}  // namespace
}  // namespace voidrun
