// The local IPv4 address a hosting game registers with the list server.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "net/name_lookup.h"

namespace voidrun {

// `address` (network order) as dotted decimal text.
std::string DottedIPv4(uint32_t address);
// True for an address in 127.0.0.0/8.
bool IsLoopbackIPv4(uint32_t address);
// The first IPv4 address that `hostName` looks up to; nullopt when it has none.
std::optional<uint32_t> LookUpIPv4(const std::string& hostName);
// The first IPv4 address, other than a loopback one, of a network interface that is up.
std::optional<uint32_t> FirstInterfaceIPv4();
// The machine's own name as gethostname gives it, up to its first zero byte.
std::string LocalHostName();
// The address others can reach this machine at: the host name's first IPv4 address, or, when
// that is a loopback address (Debian gives 127.0.1.1) or the name does not resolve, the first
// address of an interface that is up, when there is one. The name is looked up beside the
// caller, who gets `turn` called meanwhile (LookUpIPv4Waiting). nullopt when no address was
// found, or when `turn` stopped the lookup.
std::optional<std::string> LocalIPv4Address(const std::function<bool()>& turn = {});

// LocalIPv4Address as a lookup the caller's loop asks without waiting.
class LocalAddressLookup {
  public:
    LocalAddressLookup();
    // True once the answer is there; then Address() is the address, or nullopt when none was
    // found.
    bool Poll();
    const std::optional<std::string>& Address() const { return address_; }
    // A descriptor that turns readable when the lookup has answered; -1 when none.
    int WakeDescriptor() const { return lookup_ ? lookup_->WakeDescriptor() : -1; }

  private:
    std::unique_ptr<IPv4Lookup> lookup_;
    bool done_ = false;
    std::optional<std::string> address_;
};

}  // namespace voidrun
