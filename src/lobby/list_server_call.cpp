// The list server's lookup and request, each step taken only when it can go on without waiting.
#include "lobby/list_server_call.h"

#include <sys/socket.h>

#include <utility>

#include "lobby/net_error_box.h"
#include "net/socket_layer.h"

namespace voidrun {

ListServerCall::ListServerCall(MessageBoxes& boxes, ListServerAddress address, uint16_t port,
                               std::string body, int32_t now,
                               std::function<void(const std::string&)> onProgress)
    : boxes_(boxes),
      address_(std::move(address)),
      port_(port),
      body_(std::move(body)),
      onProgress_(std::move(onProgress)) {
    if (address_.resolved) {
        StartRequest(now);
        return;
    }
    if (!IsHostName(address_.url.host)) {
        ShowNetError(boxes_, {NetFailure::HostNotFound});
        address_.resolved = true;
        StartRequest(now);
        return;
    }
    // Dotted text needs no name server.
    if (const std::optional<uint32_t> dotted = ParseDottedIPv4(address_.url.host)) {
        address_.resolved = true;
        address_.server = dotted;
        StartRequest(now);
        return;
    }
    lookup_ = std::make_unique<IPv4Lookup>(address_.url.host, SOCK_STREAM);
    Poll(now);
}

void ListServerCall::StartRequest(int32_t now) {
    request_ = std::make_unique<HttpRequest>(address_.server, port_, address_.url.path,
                                             address_.url.host, body_, now, onProgress_);
    ShowFailure();
    ended_ = request_->Ended();
}

void ListServerCall::ShowFailure() {
    if (const NetOutcome failure = request_->TakeFailure()) ShowNetError(boxes_, *failure);
}

bool ListServerCall::Poll(int32_t now) {
    if (ended_) return true;
    if (lookup_) {
        const std::optional<LookupResult> found = lookup_->Poll();
        if (!found) return false;
        lookup_.reset();
        address_.resolved = true;
        switch (found->outcome) {
            case LookupOutcome::Found:
                address_.server = found->address;
                break;
            case LookupOutcome::NoIPv4:
                // The name is known but has no IPv4 address (for example only an IPv6 one).
                ShowNetError(boxes_, {NetFailure::NoIPv4Address});
                break;
            case LookupOutcome::NotFound:
            case LookupOutcome::Stopped:
                ShowNetError(boxes_, {NetFailure::HostNotFound});
                break;
        }
        StartRequest(now);
        if (ended_) return true;
    }
    ended_ = request_->Poll(now);
    ShowFailure();
    return ended_;
}

bool ListServerCall::Sent() const {
    return ended_ || (request_ && request_->State() == HttpRequestState::Receiving);
}

std::string ListServerCall::Body() const {
    if (!request_ || request_->State() != HttpRequestState::Done) return {};
    return ReplyBody(request_->Reply());
}

int ListServerCall::StatusCode() const {
    if (!request_ || request_->State() != HttpRequestState::Done) return 0;
    return ReplyStatusCode(request_->Reply());
}

int ListServerCall::WaitDescriptor() const {
    if (lookup_) return lookup_->WakeDescriptor();
    return request_ ? request_->Socket() : -1;
}

}  // namespace voidrun
