// How many hosts one client address may have the server ping within a period.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace voidrun::listserver {

// Every removal request and every add that meets a taken name makes the server send datagrams to
// addresses that are listed, and so chosen by someone. The budget keeps one client from turning
// the server into a source of traffic to them: each address gets `hosts` pings per `period`.
class ProbeBudget {
  public:
    using Clock = std::chrono::steady_clock;

    ProbeBudget(size_t hosts, std::chrono::milliseconds period,
                std::function<Clock::time_point()> now = Clock::now);

    // Takes up to `wanted` hosts from the budget of `source`; how many it may ping.
    size_t Take(const std::string& source, size_t wanted);

  private:
    struct Window {
        Clock::time_point start;
        size_t used = 0;
    };

    size_t hosts_;
    std::chrono::milliseconds period_;
    std::function<Clock::time_point()> now_;
    std::mutex mutex_;
    std::unordered_map<std::string, Window> windows_;
};

}  // namespace voidrun::listserver
