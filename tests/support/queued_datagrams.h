// Datagrams held in memory for the receive pass: what the tests and the fuzzer hand a game.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <utility>

#include "base/socket_address.h"
#include "net/receive_pass.h"

namespace voidrun::testing {

class QueuedDatagrams : public DatagramSource {
  public:
    // Runs at every datagram taken, before it is handled (a test moves its clock there).
    std::function<void()> onTake;

    void Push(std::string text, const SocketAddress& from) {
        queue_.emplace_back(std::move(text), from);
    }
    std::size_t Waiting() const { return queue_.size(); }
    std::string Next(SocketAddress& from) override {
        if (queue_.empty()) return {};
        std::string text = std::move(queue_.front().first);
        from = queue_.front().second;
        queue_.pop_front();
        if (onTake) onTake();
        return text;
    }

  private:
    std::deque<std::pair<std::string, SocketAddress>> queue_;
};

}  // namespace voidrun::testing
