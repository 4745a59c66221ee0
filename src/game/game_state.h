// The game window's state: player, bullet and message tables, window variables, session settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/services.h"
#include "base/socket_address.h"
#include "game/ship_track.h"

namespace voidrun {

// Flags are 16-bit: -1 for true, 0 for false.
constexpr int16_t kTrue = -1;
constexpr int16_t kFalse = 0;

// Control bits of PlayerRecord::Controls.
constexpr int16_t CtlThrust = 1;
constexpr int16_t CtlReverse = 2;
constexpr int16_t CtlLeft = 4;
constexpr int16_t CtlRight = 8;
constexpr int16_t CtlFire = 16;

// Tuning constants of the simulation; none is read from settings.
constexpr int32_t kMsPerFrame = 10;  // least time between the starts of two passes
constexpr int32_t kFieldWidth = 800;
constexpr int32_t kFieldHeight = 600;
constexpr double kThrustPerPass = 0.06;
constexpr double kCapSpeed = 5;
constexpr double kRotationPerPass = 15.70795 / 180;  // 5 degrees with pi taken as 3.14159
constexpr double kFullTurn = 6.28318;
constexpr double kHalfTurn = 3.14159;
constexpr int32_t kVolleySpacingMs = 50;
constexpr double kVolleySpread = 0.1;
constexpr double kMuzzleSpeed = 5;
constexpr int32_t kBulletLifetimeMs = 3000;
constexpr double kHitDistance = 20;
constexpr double kSpawnShields = 200;
constexpr double kShieldRecharge = 0.01;
constexpr double kDamagePerHit = 3;
constexpr double kDeathThreshold = 1;
constexpr int32_t kStaleControlsMs = 200;
constexpr int32_t kSilentPlayerMs = 5000;
constexpr int32_t kMessageLifetimeMs = 15000;
// Lines the feed holds at most; 35 fit on the field, and a flood of lines must not grow it.
constexpr int kMaxMessageLines = 64;
constexpr int32_t kSendSpacingMs = 100;
constexpr int32_t kFpsWindowMs = 1000;

// A player name is held in exactly this many characters, space padded.
constexpr std::size_t kNameLength = 20;

// Never sent: how a ship's drawn position glides to its simulated one after a correction
// (game/ship_smoothing.h). The ship is drawn at its simulated position plus the offset.
struct ShipGlide {
    float OffsetX = 0;
    float OffsetY = 0;
    // Passes in which what is left of the offset is worked off, in equal steps.
    int16_t PassesLeft = 0;
    // At the end of the last pass: the simulated position, the deaths, and whether there was one.
    float LastX = 0;
    float LastY = 0;
    int16_t LastDeaths = 0;
    bool Seen = false;
};

// One ship, local or remote.
struct PlayerRecord {
    int16_t Id = 0;
    int32_t LastHeard = 0;
    int32_t Sequence = 0;
    std::string Name = std::string(kNameLength, '\0');  // always kNameLength characters
    float Heading = 0;
    float Course = 0;
    float Speed = 0;
    float X = 0;
    float Y = 0;
    int32_t LastShot = 0;
    float Shields = 0;
    float MaxShields = 0;
    int16_t HitFlash = kFalse;
    int16_t Controls = 0;
    SocketAddress Address;
    int16_t Kills = 0;
    int16_t Deaths = 0;
    int16_t KilledBy = 0;
    // Never sent: how many of this player's deaths the host has counted. On the host, the
    // Deaths of this record when its last death was credited, so that each death earns its
    // killer one kill however long the record goes on naming him; on a client, for its own
    // entry, the Deaths of the host's latest record of it (a host has credited what it shows).
    int16_t CreditedDeaths = 0;
    // Never sent: a state record has been applied to this entry. Until then any record is its
    // first, whatever its Sequence.
    bool StateSeen = false;
    // Host only, never sent: the name the player's first record gave, before the host made it
    // printable and unique in the game; its chat lines and kept score go by it.
    std::string JoinedName;
    // Host only, never sent: the ship's positions as this host saw them, kept while it flies
    // bots, which foresee the ship by them.
    ShipTrack Track;
    // Never sent: a computer player flown by this host (game/bot_pilot.h). It has no address:
    // nothing is sent to it and nothing arrives from it.
    bool Bot = false;
    ShipGlide Glide;
};

// Where a ship is drawn: its simulated position plus what is left of its glide.
inline float DrawnX(const PlayerRecord& ship) {
    return ship.X + ship.Glide.OffsetX;
}
inline float DrawnY(const PlayerRecord& ship) {
    return ship.Y + ship.Glide.OffsetY;
}

// How long a host keeps the score of a player it dropped for silence, for the player's return.
constexpr int32_t kKeptScoreMs = 60000;
// Most scores kept at once; the oldest goes first.
constexpr std::size_t kMaxKeptScores = 64;

// Host only: the score of a player dropped for silence, kept for its return from the same
// address and port under the same name (a client keeps its socket when it joins again).
struct KeptScore {
    SocketAddress Address;  // the player's address and port
    std::string Name;       // the name it joined with, as held, kNameLength characters
    int16_t Kills = 0;
    int16_t Deaths = 0;
    int16_t CreditedDeaths = 0;
    int32_t DroppedAt = 0;
};

// One bullet in flight.
struct BulletRecord {
    float X = 0;
    float Y = 0;
    float Speed = 0;
    float Course = 0;
    int32_t Expires = 0;
    int16_t Owner = 0;
};

// Host only: a hit that its simulation saw on a remote ship, for the network's watch of it.
struct ShipHit {
    int16_t Victim = 0;
    int16_t Shooter = 0;
};
// Hits the host keeps between two receive passes at most; more in one pass are not needed.
constexpr std::size_t kMaxShipHits = 4096;

// One line of the kill and chat feed.
struct MessageLine {
    std::string Text;
    int32_t Expires = 0;
};

// What a feed line that the game raises is: a typed chat line, or the local ship's kill line.
enum class FeedEventKind { ChatLine, KillLine };

// A line for every player's feed, raised by the game and carried out by the network's next send
// pass: a host sends it to every client and shows it itself, a client sends it to the host, which
// relays it to everyone.
struct FeedEvent {
    FeedEventKind Kind = FeedEventKind::ChatLine;
    std::string Text;
};

// Everything the game window owns; it lives as long as the window.
struct GameState {
    std::vector<PlayerRecord> Players;  // the local player is always Players[0]
    std::vector<BulletRecord> Bullets;
    std::vector<MessageLine> MessageLines;

    int16_t MyId = 0;
    int16_t Running = kFalse;
    int32_t LastPassTick = 0;
    int32_t LastSendTick = 0;
    int16_t ChatMode = kFalse;
    std::string ChatText;
    int16_t FramesPerSecond = 0;
    int32_t FieldWidth = kFieldWidth;
    int32_t FieldHeight = kFieldHeight;
    int16_t AutoPilot = kFalse;
    int16_t BeepStep = 0;
    // Hits are heard as short tones: set by the game window when its engine draws no ring round a
    // hit ship (the sprite engine).
    bool HitTones = false;
    int32_t AutoPilotTicks = 0;
    int32_t FpsWindowStart = 0;
    int16_t FpsFrames = 0;
    // Lines raised since the last send pass, oldest first; the send pass takes them all.
    std::vector<FeedEvent> FeedEvents;
    // Host only: scores of the players dropped for silence in the last kKeptScoreMs, oldest
    // first (game/kept_scores.h).
    std::vector<KeptScore> KeptScores;
    // Host only: hits on remote ships since the network last took them, oldest first.
    std::vector<ShipHit> RemoteHits;

    // The largest drawn jump of a remote ship in each recent pass that had one, oldest first,
    // for the status line's jump= (game/ship_smoothing.h).
    struct PassJump {
        int32_t Tick = 0;
        float Jump = 0;
    };
    std::vector<PassJump> RecentJumps;

    // Size of the game window's client area in pixels; spawn positions and bullet wrap use it.
    int32_t ClientWidth = kFieldWidth;
    int32_t ClientHeight = kFieldHeight;

    // The local player: the first record, made before any other and never removed, so it is
    // there for as long as the game window is open.
    PlayerRecord& LocalPlayer() { return Players.front(); }
    const PlayerRecord& LocalPlayer() const { return Players.front(); }
    int PlayerCount() const { return static_cast<int>(Players.size()); }
    int BulletCount() const { return static_cast<int>(Bullets.size()); }
    int MessageCount() const { return static_cast<int>(MessageLines.size()); }
};

// Process-wide choices made before the game window opens. The engine's start-up may turn
// UseDirectX off (no accelerated renderer); the engine itself keeps whether its device is lost.
struct SessionSettings {
    std::string HostAddress;  // empty when this process hosts
    std::string GameName;
    std::string PlayerName;  // trimmed, never empty
    int16_t UseDirectX = kFalse;
    int16_t Windowed = kTrue;
    // The lobby's ListServer setting as it stands when the game opens: a hosting game answers
    // the pings of its host whatever its ping limits. Empty when it is not known.
    std::string ListServer;
    // A hosting game's computer players, 0 to kMaxBots (game/bot_pilot.h); set by --bots or the
    // lobby. A joining game ignores it.
    int16_t Bots = 0;
    // A line the message feed shows as the game starts; empty for none. A game hosted while the
    // list server could not take it says here that it is not listed.
    std::string StartNotice;
};

// What every game operation works on: the window's state, the session and the platform.
struct GameContext {
    GameState& state;
    SessionSettings& session;
    Services& sys;

    int32_t Now() { return sys.clock.GetTickCount(); }
    bool IsHost() const { return session.HostAddress.empty(); }
};

// Sets the window's "never yet" ticks from the counter's `now` as the state is made, so that the
// first pass, the first state send and the first frame-rate window are due at once wherever the
// counter stands (it is negative for half of its 49.7-day cycle).
void StartClocks(GameState& state, int32_t now);

// `text` held in exactly kNameLength characters: cut, or padded at the end with spaces.
std::string HoldName(const std::string& text);
// `text` without its leading and trailing spaces.
std::string TrimSpaces(const std::string& text);

}  // namespace voidrun
