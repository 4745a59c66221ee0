// Shares liveness answers between callers, so no host is pinged more than once every few seconds.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "liveness_check.h"

namespace voidrun::listserver {

// Any lobby may ask for any game's removal, as often as it likes. Without this, every such
// request would make the server send datagrams to the listed address; with it, callers asking
// about an address that is being probed wait for that probe, and an answer is reused while fresh.
class SharedLivenessCheck : public LivenessCheck {
  public:
    using Clock = std::chrono::steady_clock;

    SharedLivenessCheck(LivenessCheck& probe, std::chrono::milliseconds freshness,
                        std::function<Clock::time_point()> now = Clock::now);
    std::vector<Liveness> Check(const std::vector<uint32_t>& addresses) override;
    // Shares only probes begun at `asked_at` or later. A probe of the address that began earlier
    // and still runs is waited for, then the address is probed again (once for every caller that
    // waited), so one address is never probed twice at a time.
    std::vector<Liveness> CheckAskedAt(const std::vector<uint32_t>& addresses,
                                       Clock::time_point asked_at) override;

  private:
    struct Entry {
        Clock::time_point started;
        std::shared_future<Liveness> answer;
        std::optional<Clock::time_point> answered_at;  // empty while the probe runs
    };

    std::vector<Liveness> Share(const std::vector<uint32_t>& addresses,
                                std::optional<Clock::time_point> asked_at);

    LivenessCheck& probe_;
    std::chrono::milliseconds freshness_;
    std::function<Clock::time_point()> now_;
    std::mutex mutex_;
    std::unordered_map<uint32_t, Entry> entries_;
};

}  // namespace voidrun::listserver
