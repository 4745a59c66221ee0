// The library's responses: the headers of every reply, and one response per list to share.
#pragma once

#include <microhttpd.h>

#include <cstddef>
#include <memory>
#include <string>

#include "list_cache.h"

namespace voidrun::listserver {

// Exactly one request per connection: the lobby reads its reply until the server closes. `text`:
// a reply of the list server's own (not a "not found").
void AddReplyHeaders(MHD_Response* response, bool text);

// The status line and headers the library sends before a list of `body_size` bytes, byte for
// byte, for replies sent without it.
std::string ListReplyHead(size_t body_size);

// The response to a list request, made once per list and event thread and queued for every
// request that finds the same list. It keeps its own reference: the caller destroys none. Null
// when the library has no memory for a new one.
MHD_Response* SharedListResponse(const std::shared_ptr<const ListReply>& list);

}  // namespace voidrun::listserver
