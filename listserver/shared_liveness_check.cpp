// Shares liveness answers between callers, so no host is pinged more than once every few seconds.
#include "shared_liveness_check.h"

namespace voidrun::listserver {

// Puts a cache of shared futures in front of another LivenessCheck. Under the mutex, Check sorts
// addresses into those already known or being probed and those this call must probe; it then
// probes without the lock and collects the answers in the order asked. The wrapped check is held
// by reference and must outlive this object.
SharedLivenessCheck::SharedLivenessCheck(LivenessCheck& probe, std::chrono::milliseconds freshness,
                                         std::function<Clock::time_point()> now)
    : probe_(probe), freshness_(freshness), now_(std::move(now)) {}

std::vector<Liveness> SharedLivenessCheck::Check(const std::vector<uint32_t>& addresses) {
    std::vector<std::shared_future<Liveness>> answers;
    answers.reserve(addresses.size());
    std::vector<uint32_t> mine;
    std::vector<std::promise<Liveness>> promises;
    {
        std::lock_guard lock(mutex_);
        const auto now = now_();
        // Running probes have no answered_at and are kept, so later callers can join them.
        std::erase_if(entries_, [&](const auto& item) {
            return item.second.answered_at && now - *item.second.answered_at >= freshness_;
        });
        for (uint32_t a : addresses) {
            auto it = entries_.find(a);
            if (it == entries_.end()) {
                promises.emplace_back();
                mine.push_back(a);
                // A repeated address finds this entry on its second turn, so it is probed once.
                it = entries_.emplace(a, Entry{promises.back().get_future().share(), {}}).first;
            }
            answers.push_back(it->second.answer);
        }
    }

    if (!mine.empty()) {
        std::vector<Liveness> found;
        try {
            found = probe_.Check(mine);
        } catch (...) {
            found.clear();
        }
        // A failed probe counts as Alive for its addresses; leaving the promises unset would make
        // waiters throw.
        if (found.size() != mine.size()) found.assign(mine.size(), Liveness::Alive);
        {
            std::lock_guard lock(mutex_);
            const auto now = now_();
            for (uint32_t a : mine) {
                const auto it = entries_.find(a);
                if (it != entries_.end()) it->second.answered_at = now;
            }
        }
        // Own promises are fulfilled before waiting on others, so two calls probing each other's
        // addresses cannot deadlock.
        for (size_t i = 0; i < mine.size(); ++i) promises[i].set_value(found[i]);
    }

    std::vector<Liveness> result;
    result.reserve(answers.size());
    for (auto& answer : answers) result.push_back(answer.get());
    return result;
}

}  // namespace voidrun::listserver
