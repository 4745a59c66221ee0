// IPv4 name lookups on a helper thread, so that a silent name server never stalls the window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace voidrun {

// What became of a lookup.
enum class LookupOutcome {
    Found,
    NotFound,  // no such name, or the name server gave up
    NoIPv4,    // the name is known but has no IPv4 address
    Stopped,   // `turn` asked to stop before the answer came
};

struct LookupResult {
    LookupOutcome outcome = LookupOutcome::NotFound;
    uint32_t address = 0;  // network order; the first IPv4 address, when found
};

struct PendingLookup;

// One lookup under way on a helper thread; asked from the caller's loop without waiting. An
// abandoned lookup finishes on its own later.
class IPv4Lookup {
  public:
    // Starts looking `host` (a name or dotted text) up for IPv4 sockets of `socketType`.
    IPv4Lookup(const std::string& host, int socketType);
    // The result once the helper has it; nullopt while it still runs.
    std::optional<LookupResult> Poll() const;
    // A descriptor that turns readable when the result is there (for poll); -1 when none.
    int WakeDescriptor() const;

  private:
    std::shared_ptr<PendingLookup> pending_;
};

// How long the wait sleeps between two calls of `turn` while the lookup runs.
constexpr int kLookupTurnMs = 10;

// Looks `host` (a name or dotted text) up for IPv4 sockets of `socketType` on a helper thread.
// While it runs, `turn` is called every kLookupTurnMs or so (it lets the window system run);
// when `turn` returns false the wait ends at once with Stopped, and the abandoned lookup finishes
// on its own later.
LookupResult LookUpIPv4Waiting(const std::string& host, int socketType,
                               const std::function<bool()>& turn);

}  // namespace voidrun
