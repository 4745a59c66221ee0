// sendto of the test program, standing in front of the C library's to fail sends on request.
#include "send_faults.h"

#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <map>

namespace voidrun::testing {
namespace {

std::map<uint16_t, int>& Faults() {
    static std::map<uint16_t, int> faults;
    return faults;
}

}  // namespace

void FailSendsTo(uint16_t networkPort, int error) {
    Faults()[networkPort] = error;
}

void ClearSendFaults() {
    Faults().clear();
}

}  // namespace voidrun::testing

// The program's own definition wins over the C library's; everything not scripted goes on to it.
extern "C" ssize_t sendto(int socket, const void* data, size_t size, int flags, const sockaddr* to,
                          socklen_t toLength) {
    using Real = ssize_t (*)(int, const void*, size_t, int, const sockaddr*, socklen_t);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "sendto"));
    if (to != nullptr && to->sa_family == AF_INET && toLength >= sizeof(sockaddr_in)) {
        const auto& faults = voidrun::testing::Faults();
        const auto fault = faults.find(reinterpret_cast<const sockaddr_in*>(to)->sin_port);
        if (fault != faults.end()) {
            errno = fault->second;
            return -1;
        }
    }
    return real(socket, data, size, flags, to, toLength);
}
