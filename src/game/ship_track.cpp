// What a watcher learns of a ship's flight from its positions, pass by pass: where it will be.
#include "game/ship_track.h"

#include <cmath>
#include <limits>

namespace voidrun {
namespace {

// The step from `from`, unwrapped, to `to`, on the field: the shorter way round a wrapping
// axis of length `size`.
double Step(double from, double to, double size) {
    const double d = to - from;
    return d - size * std::round(d / size);
}

}  // namespace

void ShipTrack::Note(double x, double y, double vx, double vy, int16_t deaths, int32_t fieldWidth,
                     int32_t fieldHeight) {
    if (xs_.empty()) {
        xs_.resize(kTrackPasses);
        ys_.resize(kTrackPasses);
        vxs_.resize(kTrackPasses);
        vys_.resize(kTrackPasses);
    }
    if (deaths != deaths_) {
        deaths_ = deaths;
        count_ = 0;
        period_ = 0;
    }
    double ux = x;
    double uy = y;
    if (count_ > 0) {
        ux = X(0) + Step(X(0), x, fieldWidth);
        uy = Y(0) + Step(Y(0), y, fieldHeight);
    }
    xs_[next_] = ux;
    ys_[next_] = uy;
    vxs_[next_] = vx;
    vys_[next_] = vy;
    next_ = (next_ + 1) % kTrackPasses;
    if (count_ < kTrackPasses) ++count_;
}

double ShipTrack::X(int ago) const {
    return xs_[(next_ - 1 - ago + 2 * kTrackPasses) % kTrackPasses];
}

double ShipTrack::Y(int ago) const {
    return ys_[(next_ - 1 - ago + 2 * kTrackPasses) % kTrackPasses];
}

// The mean squared miss of foreseeing the ship kTrackJudgedHorizon passes ahead by the moves it
// made `period` passes before.
double ShipTrack::PeriodMiss(int period) const {
    constexpr int horizon = kTrackJudgedHorizon;
    double sum = 0;
    for (int at = 0; at < kTrackJudgedPasses; ++at) {
        const double x = X(at + horizon) + X(at + period) - X(at + period + horizon);
        const double y = Y(at + horizon) + Y(at + period) - Y(at + period + horizon);
        sum += (x - X(at)) * (x - X(at)) + (y - Y(at)) * (y - Y(at));
    }
    return sum / kTrackJudgedPasses;
}

void ShipTrack::Judge() {
    constexpr int horizon = kTrackJudgedHorizon;
    period_ = 0;
    flyingOnMiss_ = 0;
    periodicMiss_ = 0;
    if (count_ < horizon + kTrackJudgedPasses) return;
    double sum = 0;
    for (int at = 0; at < kTrackJudgedPasses; ++at) {
        const int from = (next_ - 1 - at - horizon + 2 * kTrackPasses) % kTrackPasses;
        const double x = X(at + horizon) + vxs_[from] * horizon;
        const double y = Y(at + horizon) + vys_[from] * horizon;
        sum += (x - X(at)) * (x - X(at)) + (y - Y(at)) * (y - Y(at));
    }
    flyingOnMiss_ = sum / kTrackJudgedPasses;
    double best = std::numeric_limits<double>::max();
    int bestPeriod = 0;
    for (int period = kTrackShortestPeriod; period <= kTrackLongestPeriod; ++period) {
        if (period + horizon + kTrackJudgedPasses > count_) break;
        const double miss = PeriodMiss(period);
        if (miss < best) {
            best = miss;
            bestPeriod = period;
        }
    }
    if (bestPeriod == 0) return;
    periodicMiss_ = best;
    // Only a clear gain counts: on a steady flight both ways foresee it alike.
    if (best < flyingOnMiss_ / 2) period_ = bestPeriod;
}

void ShipTrack::Displacement(int passes, double& dx, double& dy) const {
    dx = 0;
    dy = 0;
    if (period_ == 0) return;
    // Whole periods ahead repeat the last one's moves.
    while (passes > period_) {
        dx += X(0) - X(period_);
        dy += Y(0) - Y(period_);
        passes -= period_;
    }
    dx += X(period_ - passes) - X(period_);
    dy += Y(period_ - passes) - Y(period_);
}

}  // namespace voidrun
