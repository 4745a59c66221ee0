// Host name lookup restricted to IPv4, with the interfaces as the way round a loopback answer.
#include "lobby/local_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>

#include "net/name_lookup.h"

namespace voidrun {

// Finds an IPv4 address for this machine and turns it into text. LocalIPv4Address looks up the
// host name first and falls back on the interfaces when that gives nothing or a loopback address.
// Addresses travel between these functions in network byte order, and only the loopback test
// converts them.
std::string DottedIPv4(uint32_t address) {
    in_addr in{};
    in.s_addr = address;
    std::array<char, INET_ADDRSTRLEN> text{};
    if (inet_ntop(AF_INET, &in, text.data(), text.size()) == nullptr) return {};
    return text.data();
}

bool IsLoopbackIPv4(uint32_t address) {
    return (ntohl(address) >> 24) == 127;
}

std::optional<uint32_t> LookUpIPv4(const std::string& hostName) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing the same address once per type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(hostName.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    // Copied out before the list is freed; the cast holds because the hints admit only AF_INET.
    const uint32_t address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return address;
}

std::optional<uint32_t> FirstInterfaceIPv4() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::nullopt;
    std::optional<uint32_t> address;
    for (const ifaddrs* i = list; i != nullptr && !address; i = i->ifa_next) {
        // getifaddrs may list an interface without an address, so the null test comes first.
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
        if ((i->ifa_flags & IFF_UP) == 0 || (i->ifa_flags & IFF_LOOPBACK) != 0) continue;
        const uint32_t a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
        if (!IsLoopbackIPv4(a)) address = a;
    }
    freeifaddrs(list);
    return address;
}

std::string LocalHostName() {
    std::array<char, 256> name{};
    // The last byte stays zero, so a truncated name still ends properly.
    if (gethostname(name.data(), name.size() - 1) != 0) return {};
    return name.data();
}

namespace {

// The name's address, or the interfaces' when the name gave none or a loopback one.
std::optional<std::string> OutsideAddress(std::optional<uint32_t> address) {
    // A loopback address reaches nobody but this machine, and a name that does not resolve
    // names no address at all: the interfaces know better.
    if (!address || IsLoopbackIPv4(*address)) {
        if (const auto outside = FirstInterfaceIPv4()) address = outside;
    }
    if (!address) return std::nullopt;
    return DottedIPv4(*address);
}

}  // namespace

LocalAddressLookup::LocalAddressLookup() {
    const std::string name = LocalHostName();
    if (name.empty()) {
        address_ = OutsideAddress(std::nullopt);
        done_ = true;
        return;
    }
    lookup_ = std::make_unique<IPv4Lookup>(name, SOCK_DGRAM);
}

bool LocalAddressLookup::Poll() {
    if (done_) return true;
    const std::optional<LookupResult> found = lookup_->Poll();
    if (!found) return false;
    address_ = OutsideAddress(found->outcome == LookupOutcome::Found
                                  ? std::optional<uint32_t>(found->address)
                                  : std::nullopt);
    lookup_.reset();
    done_ = true;
    return true;
}

std::optional<std::string> LocalIPv4Address(const std::function<bool()>& turn) {
    const std::string name = LocalHostName();
    std::optional<uint32_t> address;
    if (!name.empty()) {
        const LookupResult found = LookUpIPv4Waiting(name, SOCK_DGRAM, turn);
        if (found.outcome == LookupOutcome::Stopped) return std::nullopt;
        if (found.outcome == LookupOutcome::Found) address = found.address;
    }
    // A loopback address reaches nobody but this machine, and a name that does not resolve
    // names no address at all: the interfaces know better.
    if (!address || IsLoopbackIPv4(*address)) {
        if (const auto outside = FirstInterfaceIPv4()) address = outside;
    }
    if (!address) return std::nullopt;
    return DottedIPv4(*address);
}

}  // namespace voidrun
