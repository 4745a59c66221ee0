// Plays a live game host: answers "P" on UDP port 28808 of a loopback address of the test's own.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace voidrun::listserver::testing {

class UdpResponder {
  public:
    // Binds `address`:28808. Every "P" after the first `ignore_first` ones is answered with
    // `reply` (a host with one player named Ace, by default).
    explicit UdpResponder(const std::string& address, std::string reply = "V1|Ace                 ",
                          int ignore_first = 0);
    // A host on a lossy path: the ping numbered `n` (from 0) is answered when `answers(n)` holds.
    UdpResponder(const std::string& address, std::function<bool(int)> answers);
    ~UdpResponder();
    UdpResponder(const UdpResponder&) = delete;
    UdpResponder& operator=(const UdpResponder&) = delete;

    bool ok() const { return fd_ >= 0; }
    // Why binding failed, e.g. another game host holding port 28808 outside this test run.
    const std::string& error() const { return error_; }
    // "P" datagrams received so far, answered or not.
    int pings() const { return pings_.load(); }

  private:
    UdpResponder(const std::string& address, std::string reply, std::function<bool(int)> answers);
    void Run();

    int fd_ = -1;
    std::string reply_;
    std::string error_;
    std::function<bool(int)> answers_;
    std::atomic<int> pings_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace voidrun::listserver::testing
