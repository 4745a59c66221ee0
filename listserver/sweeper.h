// The background sweep: every few minutes, drops the games whose hosts no longer answer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace voidrun::listserver {

class ListService;
class Log;

class Sweeper {
  public:
    // The first sweep runs one interval after Start.
    Sweeper(ListService& service, Log& log, std::chrono::milliseconds interval);
    ~Sweeper();
    Sweeper(const Sweeper&) = delete;
    Sweeper& operator=(const Sweeper&) = delete;

    void Start();
    // Ends a sweep in progress between two batches and waits for the thread. A batch's pings
    // end at once only when the liveness check is cancelled too (see UdpLivenessProbe::Cancel).
    void Stop();

  private:
    void Run(std::stop_token stop);

    ListService& service_;
    Log& log_;
    std::chrono::milliseconds interval_;
    bool waited_ = false;  // another list server on the database held the sweep
    std::jthread thread_;
};

}  // namespace voidrun::listserver
