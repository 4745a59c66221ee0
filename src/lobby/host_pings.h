// The refresh's pings of the listed hosts: one HostPing per host, all driven by one PingRound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/socket_address.h"
#include "lobby/list_server_protocol.h"

namespace voidrun {

// A ping waits this long for a "V" before the host counts as silent.
constexpr int32_t kPingTimeoutMs = 1500;
// A "P" goes out again once more than this has passed since the last one.
constexpr int32_t kPingResendMs = 100;

// One host's ping: the first "P" at its start, another each time more than kPingResendMs have
// passed since the last, silent once kPingTimeoutMs have passed without a "V".
class HostPing {
  public:
    enum class State { Waiting, Pinging, Answered, Silent };

    explicit HostPing(const SocketAddress& destination) : destination_(destination) {}
    const SocketAddress& Destination() const { return destination_; }
    State Current() const { return state_; }
    // Sends the first "P".
    void Begin(int32_t socket, int32_t now);
    // Sends another "P" when one is due; false once the host has fallen silent instead.
    bool Resend(int32_t socket, int32_t now);
    // Ends the wait silent when its time is up; true when it did.
    bool Expire(int32_t now);
    // True when a reply read at `now` still counts.
    bool InTime(int32_t now) const;
    // A "V" came: the text after it, and the round trip since the first "P".
    void Answer(std::string text, int32_t now);
    const std::string& Reply() const { return reply_; }
    int32_t RoundTrip() const { return roundTrip_; }
    int32_t LastSend() const { return lastSend_; }
    int32_t Start() const { return start_; }
    int Sends() const { return sends_; }

  private:
    SocketAddress destination_;
    State state_ = State::Waiting;
    int32_t start_ = 0;
    int32_t lastSend_ = 0;
    int sends_ = 0;
    std::string reply_;
    int32_t roundTrip_ = 0;
};

// A host that answered, in the order the answers came.
struct PingAnswer {
    std::size_t index;  // the entry's place in the list
    std::string reply;  // the text after the "V"
    int32_t roundTrip;  // milliseconds
};

// The pings of one refresh over one datagram socket: every host gets its first "P" in the first
// update, in list order, and then keeps its own rules.
class PingRound {
  public:
    // `entries` in list order; entries whose address is not dotted IPv4 text are silent from the
    // start (counted in Malformed()). The socket stays the caller's.
    PingRound(int32_t socket, uint16_t gamePort, const std::vector<ServerEntry>& entries);
    // Reads what came, ends the waits whose time is up and sends the "P" that are due; the hosts
    // that answered meanwhile go to `answers`.
    void Update(int32_t now, std::vector<PingAnswer>& answers);
    // Every host has answered or fallen silent.
    bool Done() const { return open_ == 0; }
    // Milliseconds from `now` until the next "P" or time-out is due; -1 when none is.
    int32_t NextDueIn(int32_t now) const;
    // The names of the silent entries, in list order.
    std::vector<std::string> SilentNames(const std::vector<ServerEntry>& entries) const;
    std::size_t Malformed() const { return malformed_; }
    const std::string& FirstMalformed() const { return firstMalformed_; }

  private:
    void ReadReplies(int32_t now, std::vector<PingAnswer>& answers);
    void StartWaiting(int32_t now);
    void BeginHost(std::size_t index, int32_t now);
    static uint64_t Key(const SocketAddress& a) {
        return (static_cast<uint64_t>(a.Address) << 16) | a.Port;
    }

    int32_t socket_;
    std::vector<HostPing> hosts_;
    std::vector<bool> pinged_;  // false for an entry that is never pinged (its address is bad)
    std::unordered_map<uint64_t, std::size_t> byEndpoint_;
    std::size_t nextToBegin_ = 0;
    std::deque<std::size_t> resends_;   // pinging hosts, oldest "P" first
    std::deque<std::size_t> expiries_;  // pinging hosts, earliest start first
    std::size_t open_ = 0;              // hosts not yet answered or silent
    std::size_t malformed_ = 0;
    std::string firstMalformed_;
};

}  // namespace voidrun
