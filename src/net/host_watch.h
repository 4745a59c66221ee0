// The host's watch over its players: their names, the lines it relays for them, the hits its
// simulation saw them take, and the removal of a player who cheats.
#pragma once

#include <cstdint>
#include <string>

#include "base/socket_address.h"
#include "game/game_state.h"
#include "net/net_session.h"
#include "net/record_checks.h"

namespace voidrun {

// Longest chat or kill line the host relays, in bytes; the rest is cut off.
constexpr std::size_t kLongestRelayedLine = 200;
// A death line waits this long for the record that shows the death, and a death as long for
// its line.
constexpr int32_t kDeathLineWaitMs = 2000;
// The feed's line for a player the host removed: "<name> was removed by the host.".
constexpr const char* kRemovedLineEnd = " was removed by the host.";

// `held` (kNameLength characters) with every byte that draws no character of the code page
// (control bytes, the code page's holes) made a "?".
std::string PrintableName(const std::string& held);
// The name the player at `index` shows in the game, from the name it joined with (printable,
// held): that name when no other player shows it, else the name with " 2", " 3", ... at its end
// (cut so that it stays within kNameLength), the first that nobody shows; "Player" for a blank.
std::string UniqueName(const GameState& state, int index, const std::string& joinedHeld);

// The watch of the player at `index`, made at its first use.
PlayerWatch& WatchOf(NetSession& net, int index);
// Counts an ignored record of the player at `index`; removes the player once it has had too
// many. True when it was removed (the table has changed).
bool StrikePlayer(NetSession& net, int index);
// Removes the player at `index` from the table, tells every feed, its own included, and keeps
// its address from joining for kRemovalBanMs.
void RemoveCheater(NetSession& net, int index);
// True while `from` may not join: its player was removed less than kRemovalBanMs ago. The
// address counts whatever the port, except on this machine (tests, bots), where only the port
// that was removed counts.
bool IsBanned(NetSession& net, const SocketAddress& from);

// Takes the hits the host's simulation saw since the last pass into the watches, and removes a
// player whose ship has taken far more than it could without dying.
void TakeRemoteHits(NetSession& net);
// A death that the record of the player at `index` shows; `credited` when the host saw it, and
// then `killer` is the name of the player credited. Relays its line if it is waiting.
void SeeDeath(NetSession& net, int index, bool credited, const std::string& killer);
// A "C" from the player at `index`: relayed when it is the player's own chat line or the line
// of its own death, with the name the table gives it in front and cut to kLongestRelayedLine.
// True when it was relayed (or waits for its death to be seen).
bool RelayPlayerLine(NetSession& net, int index, const std::string& text);
// Watches, bans and waiting lines past their time, and watches of players who left.
void WatchUpkeep(NetSession& net);

}  // namespace voidrun
