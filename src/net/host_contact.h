// A client's contact with its host: noticing that it is lost, and joining again until it is back.
#pragma once

#include <cstdint>
#include <string>

#include "net/net_session.h"

namespace voidrun {

// A client that has heard nothing from its host for this long has lost contact with it.
constexpr int32_t kLostContactMs = 5000;
// While contact is lost, a "J" goes to the host this often.
constexpr int32_t kRejoinRepeatMs = 1000;

// The feed's lines when contact is lost and when it is back.
constexpr const char* kLostContactLine = "Lost contact with the host.";
constexpr const char* kBackInGameLine = "Back in the game.";

// Client, every pass: once nothing has come from the host for kLostContactMs, says so in the
// feed and sends "J", then again every kRejoinRepeatMs until the host answers. Never waits.
void WatchHostContact(NetSession& net);
// Client: something came from the host just now.
void HeardFromHost(NetSession& net);
// Client: an "A" from the host. After contact was lost it is the host's answer to a join: the
// local player takes the id it names (MyId, its record's Id, its bullets' Owner) and keeps its
// place and score, and the feed says that it is back. Otherwise, or when `text` names no id,
// nothing happens.
void TakeRejoinReply(NetSession& net, const std::string& text);

}  // namespace voidrun
