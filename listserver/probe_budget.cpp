// How many hosts one client address may have the server ping within a period.
#include "probe_budget.h"

#include <algorithm>

namespace voidrun::listserver {

namespace {

// Past this many addresses, the windows that have ended are forgotten.
constexpr size_t kPruneAbove = 4096;

}  // namespace

ProbeBudget::ProbeBudget(size_t hosts, std::chrono::milliseconds period,
                         std::function<Clock::time_point()> now)
    : hosts_(hosts), period_(period), now_(std::move(now)) {}

size_t ProbeBudget::Take(const std::string& source, size_t wanted) {
    std::lock_guard lock(mutex_);
    const auto now = now_();
    if (windows_.size() > kPruneAbove) {
        std::erase_if(windows_,
                      [&](const auto& item) { return now - item.second.start >= period_; });
    }
    auto [it, fresh] = windows_.try_emplace(source, Window{now, 0});
    Window& window = it->second;
    if (!fresh && now - window.start >= period_) window = Window{now, 0};
    const size_t granted = std::min(wanted, hosts_ - std::min(hosts_, window.used));
    window.used += granted;
    return granted;
}

}  // namespace voidrun::listserver
