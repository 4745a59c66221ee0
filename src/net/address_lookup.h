// Looking up a host's IPv4 address on a helper thread, so that the game's thread never waits.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace voidrun {

// The answer of one lookup, shared by the helper thread and the game: `ip` (network order, 0
// when there is none) is set before `done`.
struct AddressLookup {
    std::atomic<bool> done{false};
    std::atomic<uint32_t> ip{0};
};

// Starts looking up `host` (a name or dotted IPv4 text): dotted text is answered at once, a name
// on a helper thread of its own; an empty host is done at once with no address.
std::shared_ptr<AddressLookup> StartAddressLookup(const std::string& host);

}  // namespace voidrun
