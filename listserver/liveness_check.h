// The question the list service asks before it drops a game: do these hosts still answer?
#pragma once

#include <chrono>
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
    // The same, with every answer from pings sent at `asked_at` (steady clock) or later: a check
    // that shares answers must not hand back one that predates the question.
    virtual std::vector<Liveness> CheckAskedAt(const std::vector<uint32_t>& addresses,
                                               std::chrono::steady_clock::time_point /*asked_at*/) {
        return Check(addresses);
    }
};

}  // namespace voidrun::listserver
