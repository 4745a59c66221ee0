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
    return Share(addresses, std::nullopt);
}

std::vector<Liveness> SharedLivenessCheck::CheckAskedAt(const std::vector<uint32_t>& addresses,
                                                        Clock::time_point asked_at) {
    return Share(addresses, asked_at);
}

std::vector<Liveness> SharedLivenessCheck::Share(const std::vector<uint32_t>& addresses,
                                                 std::optional<Clock::time_point> asked_at) {
    std::vector<std::shared_future<Liveness>> answers(addresses.size());
    std::vector<bool> have(addresses.size(), false);
    while (true) {
        std::vector<uint32_t> mine;
        std::vector<std::promise<Liveness>> promises;
        // Probes begun before the question that still run: waited for, then asked anew.
        std::vector<std::shared_future<Liveness>> earlier;
        {
            std::lock_guard lock(mutex_);
            const auto now = now_();
            std::erase_if(entries_, [&](const auto& item) {
                return item.second.answered_at && now - *item.second.answered_at >= freshness_;
            });
            for (size_t i = 0; i < addresses.size(); ++i) {
                if (have[i]) continue;
                const uint32_t a = addresses[i];
                auto it = entries_.find(a);
                if (it != entries_.end() && asked_at && it->second.started < *asked_at) {
                    if (!it->second.answered_at) {
                        earlier.push_back(it->second.answer);
                        continue;
                    }
                    entries_.erase(it);
                    it = entries_.end();
                }
                if (it == entries_.end()) {
                    promises.emplace_back();
                    mine.push_back(a);
                    it = entries_.emplace(a, Entry{now, promises.back().get_future().share(), {}})
                             .first;
                }
                answers[i] = it->second.answer;
                have[i] = true;
            }
        }

        if (!mine.empty()) {
            std::vector<Liveness> found;
            try {
                found = probe_.Check(mine);
            } catch (...) {
                found.clear();
            }
            if (found.size() != mine.size()) found.assign(mine.size(), Liveness::Alive);
            {
                std::lock_guard lock(mutex_);
                const auto now = now_();
                for (uint32_t a : mine) {
                    const auto it = entries_.find(a);
                    if (it != entries_.end() && !it->second.answered_at) {
                        it->second.answered_at = now;
                    }
                }
            }
            for (size_t i = 0; i < mine.size(); ++i) promises[i].set_value(found[i]);
        }
        if (earlier.empty()) break;
        for (const auto& answer : earlier) answer.wait();
    }

    std::vector<Liveness> result;
    result.reserve(answers.size());
    for (auto& answer : answers) result.push_back(answer.get());
    return result;
}

}  // namespace voidrun::listserver
