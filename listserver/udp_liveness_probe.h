// UDP liveness probe: sends the game's "P" to each host's game port and waits for its "V".
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string_view>

#include "liveness_check.h"
#include "net/message_catalogue.h"

namespace voidrun::listserver {

struct ProbeSettings {
    int tries = 3;                           // "P" datagrams per host, evenly spread
    std::chrono::milliseconds window{1500};  // a host must answer within this
    uint16_t port = GamePort;                // where a hosting game answers "P"
};

// "V", the player count in decimal, "|", then the host player's name.
bool IsLivenessReply(std::string_view datagram);

class UdpLivenessProbe : public LivenessCheck {
  public:
    explicit UdpLivenessProbe(ProbeSettings settings) : settings_(settings) {}
    // Pings every address from one socket; returns early once all have answered. A host the
    // datagram cannot be sent to (no route, refused by the system) is silent.
    std::vector<Liveness> Check(const std::vector<uint32_t>& addresses) override;
    // From any thread: checks under way end within a few milliseconds and, like all later ones,
    // answer Alive for every host, so nothing is dropped on a shutdown's account.
    void Cancel() { cancelled_.store(true); }

  private:
    ProbeSettings settings_;
    std::atomic<bool> cancelled_{false};
};

}  // namespace voidrun::listserver
