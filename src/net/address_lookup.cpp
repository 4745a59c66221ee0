// IPv4 lookups on a detached helper thread; the shared answer outlives whichever side ends first.
#include "net/address_lookup.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <thread>

#include "net/socket_layer.h"

namespace voidrun {

std::shared_ptr<AddressLookup> StartAddressLookup(const std::string& host) {
    auto lookup = std::make_shared<AddressLookup>();
    if (host.empty()) {
        lookup->done = true;
        return lookup;
    }
    if (const std::optional<uint32_t> dotted = ParseDottedIPv4(host)) {
        lookup->ip = *dotted;
        lookup->done = true;
        return lookup;
    }
    // The name server may take seconds to answer, or never: the thread is not waited for.
    std::thread([lookup, host] {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0 && found != nullptr) {
            lookup->ip = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
            freeaddrinfo(found);
        }
        lookup->done = true;
    }).detach();
    return lookup;
}

}  // namespace voidrun
