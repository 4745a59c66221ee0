// What another player's record may claim: the physics every process holds it to, and the host's
// watch of each player's movement, deaths and the hits it took.
#pragma once

#include <bitset>
#include <cstdint>
#include <deque>
#include <string>

#include "base/socket_address.h"
#include "game/game_state.h"
#include "net/wire_record.h"

namespace voidrun {

// Every control bit the game defines.
constexpr int16_t kAllControls = 31;
// The range a ship's Course can hold: the polar sum gives an angle between about -pi/2 and
// 3 pi/2, and these bounds leave room for the rounding of single-precision floats.
constexpr float kLowestCourse = -1.5718f;
constexpr float kHighestCourse = 4.7134f;
// Headings are wrapped into 0 to a full turn; the same room for rounding.
constexpr float kHighestHeading = 6.2842f;

// Distance a ship may have saved up at its last good record, in pixels, on top of what it can go
// in the time since: 25 passes at full speed, room for records that arrive closer together than
// they were sent (their delays differ by up to the jitter of the link, and a host's pass may
// take them late).
constexpr double kTravelAllowance = 125;
// What the wrap-around (a ship put exactly on the opposite edge) and float rounding add.
constexpr double kTravelSlack = 8;

// Records the host ignored within kStrikeWindowMs before it removes the player who sent them.
constexpr int kStrikesToRemove = 30;
constexpr int32_t kStrikeWindowMs = 10000;
// Hits a fresh ship takes before it dies (200 shields, 3 a hit), and how many the host must
// have seen on a player's ship since its previous death to credit its next one. Every process
// simulates the bullets from the controls as they reach it, and the victim's own process, which
// decides the death, sees its shooters a round trip later than the host does: under 150 ms of
// delay each way (with 5% loss) the host saw 38 or more of the hits of nearly every death (one
// in 180 as few as 14), so it asks for fewer than half of them.
constexpr int kHitsToDrain = 67;
constexpr int kHitsToCredit = 30;
// A ship that the host saw take this much damage (less what recharge gave back) without dying
// is not losing shields. Three drains: under that same delay the host saw honest ships take up
// to 2.1 drains' worth before their own process saw them die.
constexpr double kMostDrainWithoutDeath = 3 * kHitsToDrain * kDamagePerHit;
// How long an address whose player was removed may not join again.
constexpr int32_t kRemovalBanMs = 60000;

// True when `record` (another player's, however it came) could come from a game that obeys the
// physics: an id a host gives out, a speed of 0 to the cap, a position on the field, finite
// angles within their ranges, and only the defined control bits.
bool ObeysPhysics(const WireFields& record);
// The distance between two points of the field around its wrap-around.
double WrappedDistance(double x1, double y1, double x2, double y2);
// The farthest a ship can go in `ms` milliseconds from speed `fromSpeed` to `toSpeed`: one pass
// every 10 ms, never faster than the cap, and no faster than either speed plus what thrust adds
// over those passes.
double MostTravel(int32_t ms, double fromSpeed, double toSpeed);

// The host's watch of one client: its last good record, its allowance of travel, the records
// ignored lately, and the damage the host's own simulation saw it take since its last death.
struct PlayerWatch {
    SocketAddress Address;
    int16_t Id = 0;
    bool HasRecord = false;
    float X = 0;
    float Y = 0;
    float Speed = 0;
    int32_t LastRecordAt = 0;             // when the last good record came
    double Allowance = kTravelAllowance;  // what the ship had saved up then
    std::deque<int32_t> Strikes;  // ticks of the ignored records of the last kStrikeWindowMs
    double Drain = 0;             // shields the seen hits took, less what recharge gave back
    int32_t DrainAt = 0;          // tick of the last change of Drain
    std::bitset<256> Shooters;    // ids whose bullets hit it since its last death
    int Hits = 0;                 // hits seen since its last death
    // The death lines the host has not relayed yet: deaths seen waiting for their line, and
    // lines waiting for their death.
    struct DeathLine {
        std::string Killer;  // the killer's name as the line gives it
        int32_t At = 0;
    };
    std::deque<DeathLine> WaitingLines;
    std::deque<DeathLine> UnannouncedDeaths;  // the credited killer's name, and when
};

// The outcome of the host's check of one newer record.
enum class RecordVerdict { Accept, Respawn, Ignore };

// Checks a newer record of the watched player at `now` against its last good one: a Deaths
// lower than before is ignored, one higher is a respawn (any place), otherwise the ship may not
// have gone further than it had saved up plus what it can go in the time since that record. An
// accepted record becomes the last good one.
RecordVerdict CheckMovement(PlayerWatch& watch, const WireFields& record, int16_t heldDeaths,
                            int32_t now);
// Counts an ignored record at `now`; true when the player has now had more than
// kStrikesToRemove in kStrikeWindowMs.
bool Strike(PlayerWatch& watch, int32_t now);
// A hit the host saw on the watched ship at `now`, by a bullet of `shooter`.
void RecordHit(PlayerWatch& watch, int16_t shooter, int32_t now);
// The damage seen since the last death, less the recharge since, at `now`.
double DrainNow(const PlayerWatch& watch, int32_t now);
// A death of the watched ship at `now`: whether the host saw enough hits, and among them one
// of `killer`'s, to credit it; the count starts again either way.
bool TakeDeath(PlayerWatch& watch, int16_t killer, int32_t now);

}  // namespace voidrun
