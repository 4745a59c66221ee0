// One form POST that never waits: started once, then moved on by Poll from the caller's loop.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "net/net_error.h"

namespace voidrun {

// How long a request may take from its start until the server has closed the connection; one
// that has not completed by then fails as if nothing came.
constexpr int32_t kRequestDeadlineMs = 10000;

enum class HttpRequestState {
    Connecting,
    Sending,
    Receiving,
    Done,    // the server closed the connection: Reply() holds what it sent
    Failed,  // not connected, reset before anything came, too long, or past the deadline
};

class HttpRequest {
  public:
    // Opens a stream socket and starts connecting to `server` (network order) at `port`. With no
    // server the request has failed with ServerUnresolved; a refused or failed connection fails
    // with CouldNotConnect when Poll finds it. No socket at all: NoSocket, and MustEnd() is true.
    // Each failure is there for TakeFailure right after the call that found it. `onProgress`
    // (may be empty) gets the progress texts.
    HttpRequest(std::optional<uint32_t> server, uint16_t port, const std::string& path,
                const std::string& host, const std::string& body, int32_t now,
                std::function<void(const std::string&)> onProgress = {},
                int32_t deadlineMs = kRequestDeadlineMs);
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // Moves the request on as far as it can go without waiting; true once it has ended.
    bool Poll(int32_t now);
    bool Ended() const {
        return state_ == HttpRequestState::Done || state_ == HttpRequestState::Failed;
    }
    HttpRequestState State() const { return state_; }
    bool MustEnd() const { return mustEnd_; }
    // The failure the player is to hear of, once: later calls give nullopt. A request that timed
    // out while sending or reading, or whose reply grew too long, fails with nothing to tell.
    NetOutcome TakeFailure() { return std::exchange(failure_, std::nullopt); }
    // The whole reply (status line, headers, body); empty unless Done.
    const std::string& Reply() const { return reply_; }
    // The socket to wait on while the request runs; -1 once it has ended.
    int32_t Socket() const { return socket_; }
    // Whether the next step waits to write (connecting, sending) rather than to read.
    bool WantsWrite() const {
        return state_ == HttpRequestState::Connecting || state_ == HttpRequestState::Sending;
    }

  private:
    void Fail(bool couldNotConnect);
    void Close();
    void Progress(const char* text);

    NetOutcome failure_;
    std::function<void(const std::string&)> onProgress_;
    HttpRequestState state_ = HttpRequestState::Connecting;
    int32_t socket_ = -1;
    bool mustEnd_ = false;
    int32_t start_ = 0;
    int32_t deadlineMs_ = kRequestDeadlineMs;
    std::string request_;
    std::size_t sent_ = 0;
    std::string reply_;
};

// The status code of `reply`'s status line ("HTTP/1.x NNN ..."); 0 when it has none.
int ReplyStatusCode(const std::string& reply);

}  // namespace voidrun
