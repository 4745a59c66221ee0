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
#include "game/game_state.h"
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
    // A step towards (x, y), the shorter way around the wrap, as far as a ship flying at
    // kWalkSpeed goes in the time since the probe's last step (at most kWalkLongestMs' worth), with
    // the course that takes it there: true once the ship is there. The time, not the number of
    // calls, sets the pace, so that calls that come closer together (a Watch that times out just
    // before the host's message, datagrams queued up while the probe was held up) never make it fly
    // faster than a real ship.
    bool WalkTo(float x, float y) {
        const auto now = Clock::now();
        const float ms = std::min<float>(
            kWalkLongestMs, std::chrono::duration<float, std::milli>(now - lastMove_).count());
        lastMove_ = now;
        const float reach = kWalkSpeed * ms / kMsPerFrame;
        const float dx = std::remainder(x - self_.X, static_cast<float>(kFieldWidth));
        const float dy = std::remainder(y - self_.Y, static_cast<float>(kFieldHeight));
        const float distance = std::hypot(dx, dy);
        const float step = std::min(distance, reach);
        if (distance > 0) {
            self_.X = Wrapped(self_.X + dx * step / distance, kFieldWidth);
            self_.Y = Wrapped(self_.Y + dy * step / distance, kFieldHeight);
            float course = std::atan2(dx, -dy);  // 0 points up, growing clockwise
            if (course < -1.5707f) course += 6.28318f;
            self_.Course = course;
        }
        // The speed that would take it there in 100 ms: what the host flies it on until the
        // next record, so a ship that keeps up with a moving target goes on with it.
        self_.Speed = std::min(kWalkSpeed, distance / 10);
        return distance <= reach;
    }
    Peer& peer() { return peer_; }
    PlayerRecord& self() { return self_; }

  private:
    // Just under the cap of five pixels a pass, so that it can catch a ship that flies off
    // but records that reach the host closer together than they were sent still fit the
    // travel it allows.
    static constexpr float kWalkSpeed = 4.8f;
    static constexpr float kWalkLongestMs = 100;
    static float Wrapped(float v, int32_t size) {
        if (v < 0) v += static_cast<float>(size);
        if (v >= static_cast<float>(size)) v -= static_cast<float>(size);
        return v;
    }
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
    Clock::time_point lastMove_ = Clock::now();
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
