// The real game as a child process and a hand-made client of it on the game port, for the
// end-to-end tests.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "child_process.h"
#include "game/tables.h"
#include "loopback.h"
#include "net/message_catalogue.h"
#include "net/wire_record.h"

namespace voidrun::e2e {

using testing::Peer;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The real game, headless, as a child process.
class GameProcess : public testing::ChildProcess {
  public:
    // With `status`, the game prints its status line ("status fps=N players=N ...") once a second.
    // `extraEnv` goes on top of the headless drivers (e.g. a clock shift).
    explicit GameProcess(const std::vector<std::string>& args, bool status = false,
                         const std::vector<std::string>& extraEnv = {})
        : ChildProcess(VOIDRUN_BINARY, args, Environment(status, extraEnv)) {}
    bool Running() { return !Wait(milliseconds(0)); }
    std::optional<int> WaitForExit(int ms) { return Wait(milliseconds(ms)); }
    // Asks the game to close, as the window system's close does, and waits for its exit code.
    std::optional<int> Terminate() {
        Signal(SIGTERM);
        return Wait(milliseconds(5000));
    }
    std::string Stderr() { return Output(); }

  private:
    static std::vector<std::string> Environment(bool status,
                                                const std::vector<std::string>& extraEnv) {
        std::vector<std::string> env = extraEnv;
        env.insert(env.end(), {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
        if (status) env.push_back("VOIDRUN_STATUS=1");
        return env;
    }
};

inline const SocketAddress kGameHost = testing::LoopbackAt(htons(GamePort));
constexpr int kStartDeadlineMs = 15000;

inline Clock::time_point In(int ms) {
    return Clock::now() + std::chrono::milliseconds(ms);
}

inline int MsUntil(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return std::max<int>(0, static_cast<int>(left.count()));
}

inline std::vector<std::string> HostArgs(const std::string& name) {
    return {"--host", "--player", name, "--autopilot"};
}
inline std::vector<std::string> JoinArgs(const std::string& address, const std::string& name) {
    return {"--join", address, "--player", name, "--autopilot"};
}

// A hand-made client of the game on port 28808: joins, sends its own state, reads the host's.
class Probe {
  public:
    explicit Probe(std::string name) : name_(std::move(name)) {}

    // Pings until the host answers; its "V" reply, or nullopt at the deadline.
    std::optional<std::string> Ping(int deadlineMs = kStartDeadlineMs) {
        const auto deadline = In(deadlineMs);
        while (Clock::now() < deadline) {
            peer_.Send(kGameHost, "P");
            for (auto reply = peer_.Receive(nullptr, 100); reply;
                 reply = peer_.Receive(nullptr, 0)) {
                if (!reply->empty() && (*reply)[0] == kPingReplyKind) return reply;
            }
        }
        return std::nullopt;
    }
    // Sends "J" every 100 ms until "A" comes; the id, or nullopt at the deadline.
    std::optional<int16_t> Join(int deadlineMs = 5000) {
        const auto deadline = In(deadlineMs);
        while (Clock::now() < deadline) {
            peer_.Send(kGameHost, "J");
            for (auto reply = peer_.Receive(nullptr, 100); reply;
                 reply = peer_.Receive(nullptr, 0)) {
                if (const auto id = ParseJoinReply(*reply)) {
                    self_ = MakeRecordFor(*id);
                    return id;
                }
            }
        }
        return std::nullopt;
    }
    // Sends the probe's own record, one newer, as a client does at each send pass.
    void SendState() {
        ++self_.Sequence;
        WireScratch scratch{};
        peer_.Send(kGameHost, BuildStateMessage(std::span(&self_, 1), scratch));
    }
    // Receives for up to `ms`, sending its own state every 100 ms; calls `onMessage` for each
    // datagram until it returns true. True when it did.
    template <typename F>
    bool Watch(int ms, F onMessage) {
        const auto deadline = In(ms);
        auto nextSend = Clock::now();
        while (Clock::now() < deadline) {
            if (Clock::now() >= nextSend) {
                SendState();
                nextSend = In(100);
            }
            const auto text =
                peer_.Receive(nullptr, std::min(MsUntil(nextSend), MsUntil(deadline)));
            if (text && onMessage(*text)) return true;
        }
        return false;
    }
    // One step of at most `most` pixels towards (x, y), with the speed and course that take a
    // real ship there in 100 ms (call it once a send): true once the ship is there.
    bool WalkTo(float x, float y, float most = 40) {
        const float dx = x - self_.X;
        const float dy = y - self_.Y;
        const float distance = std::hypot(dx, dy);
        const float step = std::min(distance, most);
        if (distance > 0) {
            self_.X += dx * step / distance;
            self_.Y += dy * step / distance;
            float course = std::atan2(dx, -dy);  // 0 points up, growing clockwise
            if (course < -1.5707f) course += 6.28318f;
            self_.Course = course;
        }
        self_.Speed = std::min(5.0f, step / 10);
        return distance <= most;
    }
    Peer& peer() { return peer_; }
    PlayerRecord& self() { return self_; }

  private:
    PlayerRecord MakeRecordFor(int16_t id) {
        PlayerRecord record;
        record.Id = id;
        record.Name = HoldName(name_);
        record.KilledBy = id;
        record.X = 5;  // a corner, out of the way
        record.Y = 5;
        return record;
    }
    std::string name_;
    Peer peer_;
    PlayerRecord self_;
};

// The records of a host state message, or nothing when it is not one.
inline std::vector<WireFields> RecordsOf(const std::string& text) {
    std::vector<WireFields> records;
    const auto message = ParseStateMessage(text);
    if (!message) return records;
    WireScratch scratch{};
    for (int i = 0; i < message->CompleteRecords(); ++i) {
        LayWireRecord(scratch, message->Record(i));
        records.push_back(ReadWireRecord(scratch));
    }
    return records;
}

}  // namespace voidrun::e2e
