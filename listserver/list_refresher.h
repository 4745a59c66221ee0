// Keeps the list of a shared database current: reads it again, at most every 100 ms, once other
// list servers changed it.
#pragma once

#include <chrono>
#include <thread>

namespace voidrun::listserver {

class ListService;
class Log;

class ListRefresher {
  public:
    ListRefresher(ListService& service, Log& log,
                  std::chrono::milliseconds period = std::chrono::milliseconds(100));
    ~ListRefresher();
    ListRefresher(const ListRefresher&) = delete;
    ListRefresher& operator=(const ListRefresher&) = delete;

    void Start();
    void Stop();

  private:
    void Run(std::stop_token stop);

    ListService& service_;
    Log& log_;
    std::chrono::milliseconds period_;
    std::jthread thread_;
};

}  // namespace voidrun::listserver
