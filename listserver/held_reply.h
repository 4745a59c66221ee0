// A reply held back in the system until the connection's end can leave in the same packet.
#pragma once

namespace voidrun::listserver {

// Corks connection `fd`, so the last bytes of the reply written to it next wait for
// ReleaseReply, and from then until ReleaseReply the library's own push of those bytes
// (turning TCP_NODELAY on after its last write) is skipped on it. Whether the reply is held; a
// reply that is not goes out as soon as it is written, as without this.
bool HoldReply(int fd);

// Ends the connection's sending: a held reply goes out with the end behind it, in as few
// packets as they fit, and the client reads both at once.
void EndReply(int fd);

// Lets a held reply go out alone (the connection is closed some other way). Nothing for a
// connection that holds no reply.
void ReleaseReply(int fd);

}  // namespace voidrun::listserver
