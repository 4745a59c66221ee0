// End to end: the real game with its tick counter moved into the negative half of its range and
// to just before its sign flips, as on a machine that has been up for weeks, plays as it does
// unmoved.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "e2e_game.h"

namespace voidrun {
namespace {

using namespace e2e;

// The environment that makes the game's counter read `tick` now. libfaketime gives the program
// the shifted wall-clock time as CLOCK_MONOTONIC, so the shift is counted from the present time.
// It is preloaded straight into the game rather than through the faketime wrapper, which runs
// the program as a child of its own and would take the test's signals itself.
std::vector<std::string> CounterAt(int32_t tick) {
    timeval now{};
    gettimeofday(&now, nullptr);
    const int64_t nowMs = static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_usec / 1000;
    const uint32_t shiftMs = static_cast<uint32_t>(tick) - static_cast<uint32_t>(nowMs);
    std::vector<std::string> env = {std::string("LD_PRELOAD=") + VOIDRUN_LIBFAKETIME,
                                    "FAKETIME=+" + std::to_string(shiftMs / 1000) + "s"};
    // A sanitizer build wants its runtime first among the libraries; the preloaded one is
    // harmless here.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                  ":verify_asan_link_order=0");
    return env;
}

// Passes per second and bullets of every status line so far.
struct Rates {
    std::vector<int> fps;
    std::vector<int> bullets;
};
Rates RatesOf(const std::string& output) {
    Rates rates;
    for (std::size_t at = output.find("status fps="); at != std::string::npos;
         at = output.find("status fps=", at + 1)) {
        int fps = 0, players = 0, bullets = 0;
        if (std::sscanf(output.c_str() + at, "status fps=%d players=%d bullets=%d", &fps, &players,
                        &bullets) == 3) {
            rates.fps.push_back(fps);
            rates.bullets.push_back(bullets);
        }
    }
    return rates;
}

TEST(EndToEnd, HostFliesFiresAndEndsOnSigtermWhereverTheTickCounterStands) {
    ASSERT_TRUE(std::string(VOIDRUN_LIBFAKETIME).size() > 0)
        << "libfaketime is missing: scripts/install-deps.sh installs faketime";
    struct Case {
        const char* name;
        std::optional<int32_t> tick;
    };
    const Case cases[] = {
        {"as booted a few minutes ago", std::nullopt},
        {"in the negative half (37 days up)", -1073741824},
        {"3 s before the counter turns negative (24.8 days up)", INT32_MAX - 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameProcess host({"--host", "--player", "Ace", "--autopilot", "--classic"}, true,
                         c.tick ? CounterAt(*c.tick) : std::vector<std::string>{});
        Probe probe("Probe");
        ASSERT_TRUE(probe.Ping()) << host.Stderr();
        ASSERT_TRUE(probe.Join());
        // The host's ship flies: the probe sees it at new places in ever newer state records.
        std::set<std::pair<float, float>> places;
        int32_t firstSequence = 0, lastSequence = 0;
        EXPECT_TRUE(probe.Watch(kStartDeadlineMs, [&](const std::string& text) {
            for (const WireFields& r : RecordsOf(text)) {
                if (r.Id != 0) continue;
                places.insert({r.X, r.Y});
                if (firstSequence == 0) firstSequence = r.Sequence;
                lastSequence = r.Sequence;
            }
            return places.size() >= 20 && lastSequence - firstSequence >= 20;
        })) << host.Stderr();
        // Six status lines, one a second: past the sign flip in the last case. The pilot fires a
        // volley every 50 ms, 180 bullets in flight once the first have expired, and the frame
        // loop keeps its pace of at most 100 passes a second. (That it gives 100 on a quiet
        // machine, shifted or not, bench/idle_pass_rate.sh with VOIDRUN_TICK_AT measures; here
        // other tests share the machine.)
        EXPECT_TRUE(
            host.WaitForOutput([](const std::string& out) { return RatesOf(out).fps.size() >= 6; },
                               milliseconds(kStartDeadlineMs)))
            << host.Stderr();
        const Rates rates = RatesOf(host.Stderr());
        ASSERT_FALSE(rates.fps.empty());
        EXPECT_EQ(rates.fps.front(), 1) << "the first pass closes the first counting window";
        // The last three lines count whole seconds of flying (the first ones may come sooner,
        // when the board changed).
        const auto [slowest, fastest] = std::minmax_element(rates.fps.end() - 3, rates.fps.end());
        EXPECT_LE(*fastest, 100) << host.Stderr();
        // A loop stuck where the counter turns would give no passes at all; a loaded machine has
        // given as few as 36.
        EXPECT_GE(*slowest, 20) << host.Stderr();
        EXPECT_GT(rates.bullets.back(), 100) << host.Stderr();
        EXPECT_EQ(host.Terminate(), 0) << host.Stderr();
    }
}

}  // namespace
}  // namespace voidrun
