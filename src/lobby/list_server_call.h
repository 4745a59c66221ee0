// One list-server action as an object the lobby's frames move on: the address lookup (once per
// refresh), then the POST, then the body.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/services.h"
#include "net/http_client.h"
#include "net/http_request.h"
#include "net/name_lookup.h"

namespace voidrun {

// The list server's address split and, once the lookup has answered, resolved.
struct ListServerAddress {
    UrlParts url;
    bool resolved = false;           // the lookup has answered (with or without an address)
    std::optional<uint32_t> server;  // nullopt when the host could not be resolved
};

class ListServerCall {
  public:
    // Starts one action with request body `body` against `address`; when it is not resolved yet
    // the lookup runs first (its boxes: "Unable to resolve host!", "Couldn't get IP address!").
    // `onProgress` (may be empty) gets the HTTP client's progress texts.
    ListServerCall(MessageBoxes& boxes, ListServerAddress address, uint16_t port, std::string body,
                   int32_t now, std::function<void(const std::string&)> onProgress = {});

    // Moves the action on without waiting; true once it has ended.
    bool Poll(int32_t now);
    bool Ended() const { return ended_; }
    // The whole request has gone out (or the action has ended): only the reply is still to come.
    bool Sent() const;
    // The reply body; empty when the request failed or the server closed without answering.
    std::string Body() const;
    // The status code of the reply's status line; 0 when there was none or no reply.
    int StatusCode() const;
    // The address as this action resolved it, for the next action of the same refresh.
    const ListServerAddress& Address() const { return address_; }
    // No stream socket could be had (its box has been shown): the program must end.
    bool MustEnd() const { return request_ && request_->MustEnd(); }
    // What to wait on: the lookup's or the request's descriptor (-1 when none), and whether the
    // request waits to write.
    int WaitDescriptor() const;
    bool WaitsToWrite() const { return request_ && request_->WantsWrite(); }

  private:
    void StartRequest(int32_t now);
    // Tells the player of the request's latest failure, right as the request found it.
    void ShowFailure();

    MessageBoxes& boxes_;
    ListServerAddress address_;
    uint16_t port_;
    std::string body_;
    std::function<void(const std::string&)> onProgress_;
    std::unique_ptr<IPv4Lookup> lookup_;
    std::unique_ptr<HttpRequest> request_;
    bool ended_ = false;
};

}  // namespace voidrun
