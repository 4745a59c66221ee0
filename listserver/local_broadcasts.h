// The broadcast addresses of the networks this machine is on: listed, they would make every ping a
// broadcast, and no single host answers from them.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

namespace voidrun::listserver {

class LocalBroadcasts {
  public:
    // Whether `address` (host byte order) is the broadcast address of one of this machine's
    // networks. The interfaces are read again when the last reading is a few seconds old.
    bool Contains(uint32_t address);

  private:
    std::mutex mutex_;
    std::chrono::steady_clock::time_point read_at_{};
    bool read_ = false;
    std::vector<uint32_t> addresses_;
};

}  // namespace voidrun::listserver
