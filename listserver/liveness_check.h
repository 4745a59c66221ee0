// The question the list service asks before it drops a game: do these hosts still answer?
#pragma once

#include <cstdint>
#include <vector>

namespace voidrun::listserver {

// Silent means asked and not answered, or not reachable at all (a send the system refused). A
// host that could not be asked for the server's own reasons (no socket, full buffers, shutting
// down) counts as Alive: a game is never dropped for the server's trouble.
enum class Liveness { Alive, Silent };

class LivenessCheck {
  public:
    virtual ~LivenessCheck() = default;
    // One answer per address (IPv4, host byte order), in the same order.
    virtual std::vector<Liveness> Check(const std::vector<uint32_t>& addresses) = 0;
};

}  // namespace voidrun::listserver
