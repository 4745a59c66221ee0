// UDP liveness probe: sends the game's "P" to each host's game port and waits for its "V".
#pragma once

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
    // Pings every address from one socket; returns early once all have answered.
    std::vector<Liveness> Check(const std::vector<uint32_t>& addresses) override;

  private:
    ProbeSettings settings_;
};

}  // namespace voidrun::listserver
