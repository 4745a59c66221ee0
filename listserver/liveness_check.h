// The question the list service asks before it drops a game: do these hosts still answer?
#pragma once

#include <cstdint>
#include <vector>

namespace voidrun::listserver {

// Silent means asked and not answered. A host that could not be asked at all (no socket, a send
// that failed) counts as Alive: a game is only ever dropped on proof of silence.
enum class Liveness { Alive, Silent };

class LivenessCheck {
  public:
    virtual ~LivenessCheck() = default;
    // One answer per address (IPv4, host byte order), in the same order.
    virtual std::vector<Liveness> Check(const std::vector<uint32_t>& addresses) = 0;
};

}  // namespace voidrun::listserver
