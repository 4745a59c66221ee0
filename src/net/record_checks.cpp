// The physics a record must obey, and the host's watch of movement, deaths and hits.
#include "net/record_checks.h"

#include <algorithm>
#include <cmath>

#include "base/tick.h"
#include "game/game_state.h"
#include "net/host_role.h"

namespace voidrun {

bool ObeysPhysics(const WireFields& record) {
    if (record.Id < 0 || record.Id > kLargestPlayerId) return false;
    // Every comparison below is false for NaN, so a NaN fails each of them.
    if (!(record.Speed >= 0 && record.Speed <= kCapSpeed)) return false;
    if (!(record.X >= 0 && record.X <= kFieldWidth)) return false;
    if (!(record.Y >= 0 && record.Y <= kFieldHeight)) return false;
    if (!(record.Heading >= 0 && record.Heading <= kHighestHeading)) return false;
    if (!(record.Course >= kLowestCourse && record.Course <= kHighestCourse)) return false;
    return (record.Controls & ~kAllControls) == 0;
}

double WrappedDistance(double x1, double y1, double x2, double y2) {
    double dx = std::fabs(x1 - x2);
    double dy = std::fabs(y1 - y2);
    dx = std::min(dx, kFieldWidth - dx);
    dy = std::min(dy, kFieldHeight - dy);
    return std::sqrt(dx * dx + dy * dy);
}

double MostTravel(int32_t ms, double fromSpeed, double toSpeed) {
    const double passes = std::max<int32_t>(0, ms) / static_cast<double>(kMsPerFrame);
    const double fastest =
        std::min(kCapSpeed, std::max(fromSpeed, toSpeed) + kThrustPerPass * passes);
    return passes * fastest;
}

RecordVerdict CheckMovement(PlayerWatch& watch, const WireFields& record, int16_t heldDeaths,
                            int32_t now) {
    // Compared as they stand: a count that goes past 32767 is not a game anyone plays, and a
    // difference taken around the wrap would let -32768 pass for a rise.
    const int rise = record.Deaths - heldDeaths;
    if (rise < 0) return RecordVerdict::Ignore;
    RecordVerdict verdict = RecordVerdict::Accept;
    if (!watch.HasRecord || rise > 0) {
        // A first record, or a ship that died and came back at a random place.
        watch.Allowance = kTravelAllowance;
        verdict = watch.HasRecord ? RecordVerdict::Respawn : RecordVerdict::Accept;
    } else {
        // What the ship saved up to its last good record, and what it can have gone since,
        // however many records in between were lost or ignored.
        const double allowed =
            std::min(kTravelAllowance, watch.Allowance) +
            MostTravel(TicksSince(now, watch.LastRecordAt), watch.Speed, record.Speed);
        const double moved = WrappedDistance(watch.X, watch.Y, record.X, record.Y);
        if (moved > allowed + kTravelSlack) return RecordVerdict::Ignore;
        watch.Allowance = std::max(0.0, allowed - moved);
    }
    watch.HasRecord = true;
    watch.X = record.X;
    watch.Y = record.Y;
    watch.Speed = record.Speed;
    watch.LastRecordAt = now;
    return verdict;
}

bool Strike(PlayerWatch& watch, int32_t now) {
    while (!watch.Strikes.empty() && TicksSince(now, watch.Strikes.front()) >= kStrikeWindowMs) {
        watch.Strikes.pop_front();
    }
    watch.Strikes.push_back(now);
    return static_cast<int>(watch.Strikes.size()) > kStrikesToRemove;
}

double DrainNow(const PlayerWatch& watch, int32_t now) {
    const double passes =
        std::max<int32_t>(0, TicksSince(now, watch.DrainAt)) / static_cast<double>(kMsPerFrame);
    return std::max(0.0, watch.Drain - passes * kShieldRecharge);
}

void RecordHit(PlayerWatch& watch, int16_t shooter, int32_t now) {
    watch.Drain = DrainNow(watch, now) + kDamagePerHit;
    ++watch.Hits;
    watch.DrainAt = now;
    if (shooter >= 0 && shooter < static_cast<int>(watch.Shooters.size())) {
        watch.Shooters.set(static_cast<std::size_t>(shooter));
    }
}

bool TakeDeath(PlayerWatch& watch, int16_t killer, int32_t now) {
    const bool enough = watch.Hits >= kHitsToCredit;
    const bool hitByKiller = killer >= 0 && killer < static_cast<int>(watch.Shooters.size()) &&
                             watch.Shooters.test(static_cast<std::size_t>(killer));
    watch.Drain = 0;
    watch.Hits = 0;
    watch.DrainAt = now;
    watch.Shooters.reset();
    return enough && hitByKiller;
}

}  // namespace voidrun
