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
    // Waits for a sweep in progress to end.
    void Stop();

  private:
    void Run();

    ListService& service_;
    Log& log_;
    std::chrono::milliseconds interval_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace voidrun::listserver
