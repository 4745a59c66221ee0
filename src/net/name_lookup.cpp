// getaddrinfo on a detached helper thread; the waiting side polls an eventfd and yields.
#include "net/name_lookup.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <thread>

namespace voidrun {

// Shared by the waiting side and the helper thread; whichever lets go last frees it.
struct PendingLookup {
    std::mutex mutex;
    bool done = false;
    LookupResult result;
    int wake = -1;  // an eventfd the helper signals when it is done
    ~PendingLookup() {
        if (wake >= 0) close(wake);
    }
};

namespace {

LookupResult Resolve(const std::string& host, int socketType) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = socketType;
    addrinfo* found = nullptr;
    const int error = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    LookupResult result;
    if (error != 0 || found == nullptr) {
        result.outcome = error == EAI_NODATA || error == EAI_ADDRFAMILY ? LookupOutcome::NoIPv4
                                                                        : LookupOutcome::NotFound;
        if (found != nullptr) freeaddrinfo(found);
        return result;
    }
    result.outcome = LookupOutcome::Found;
    result.address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return result;
}

}  // namespace

IPv4Lookup::IPv4Lookup(const std::string& host, int socketType)
    : pending_(std::make_shared<PendingLookup>()) {
    pending_->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    try {
        std::thread([pending = pending_, host, socketType] {
            const LookupResult result = Resolve(host, socketType);
            std::lock_guard lock(pending->mutex);
            pending->result = result;
            pending->done = true;
            if (pending->wake >= 0) {
                const uint64_t one = 1;
                [[maybe_unused]] const ssize_t ignored = write(pending->wake, &one, sizeof one);
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: look the name up here rather than not at all.
        pending_->result = Resolve(host, socketType);
        pending_->done = true;
    }
}

std::optional<LookupResult> IPv4Lookup::Poll() const {
    std::lock_guard lock(pending_->mutex);
    if (!pending_->done) return std::nullopt;
    return pending_->result;
}

int IPv4Lookup::WakeDescriptor() const {
    return pending_->wake;
}

LookupResult LookUpIPv4Waiting(const std::string& host, int socketType,
                               const std::function<bool()>& turn) {
    const IPv4Lookup lookup(host, socketType);
    for (;;) {
        if (const std::optional<LookupResult> result = lookup.Poll()) return *result;
        if (lookup.WakeDescriptor() >= 0) {
            pollfd entry{lookup.WakeDescriptor(), POLLIN, 0};
            poll(&entry, 1, kLookupTurnMs);
        } else {
            usleep(kLookupTurnMs * 1000);
        }
        if (turn && !turn()) return {LookupOutcome::Stopped, 0};
    }
}

}  // namespace voidrun
