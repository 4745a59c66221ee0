// Tick counter, sleeping to a tick, and the random source, on POSIX clocks.
#include "platform/system_clock.h"

#include <poll.h>
#include <time.h>

#include <cerrno>

#include "base/tick.h"

namespace voidrun {

namespace {

timespec MonotonicNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts;
}

int64_t MonotonicMs(const timespec& ts) {
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

int32_t SystemTickCounter::GetTickCount() {
    return static_cast<int32_t>(static_cast<uint32_t>(MonotonicMs(MonotonicNow())));
}

void SleepUntilTick(int32_t tick) {
    const timespec now = MonotonicNow();
    const int32_t nowTick = static_cast<int32_t>(static_cast<uint32_t>(MonotonicMs(now)));
    const int32_t wait = TicksSince(tick, nowTick);
    if (wait <= 0) return;
    // The deadline is the start of millisecond `tick` on the monotonic clock.
    const int64_t deadlineMs = MonotonicMs(now) + wait;
    timespec deadline{};
    deadline.tv_sec = static_cast<time_t>(deadlineMs / 1000);
    deadline.tv_nsec = static_cast<long>((deadlineMs % 1000) * 1000000);
    // A signal (SIGTERM, SIGINT) ends the sleep early, so that the caller's next DoEvents sees
    // the quit request at once; the caller sleeps again if it still has time to wait.
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
}

bool SleepUntilTickOrReadable(int32_t tick, int32_t socket) {
    const timespec now = MonotonicNow();
    const int32_t nowTick = static_cast<int32_t>(static_cast<uint32_t>(MonotonicMs(now)));
    const int32_t wait = TicksSince(tick, nowTick);
    pollfd entry{socket, POLLIN, 0};
    // poll() counts whole milliseconds from now, so it may wake up to 1 ms early; the caller
    // waits again when its tick has not come. A signal ends it early (EINTR), as it does the
    // plain sleep.
    const int ready = poll(&entry, 1, wait > 0 ? wait : 0);
    return ready > 0 && (entry.revents & POLLIN) != 0;
}

SystemRandom::SystemRandom() {
    SystemRandom::Randomize();  // as its own: a constructor never reaches an override
}

double SystemRandom::Rnd() {
    return uniform_(engine_);
}

void SystemRandom::Randomize() {
    const timespec now = MonotonicNow();
    timespec real{};
    clock_gettime(CLOCK_REALTIME, &real);
    std::seed_seq seed{static_cast<uint32_t>(now.tv_nsec), static_cast<uint32_t>(now.tv_sec),
                       static_cast<uint32_t>(real.tv_sec), static_cast<uint32_t>(real.tv_nsec)};
    engine_.seed(seed);
}

}  // namespace voidrun
