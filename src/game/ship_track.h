// What a watcher learns of a ship's flight from its positions, pass by pass: where it will be.
#pragma once

#include <cstdint>
#include <vector>

namespace voidrun {

// How many passes of positions a track keeps: 4 s.
constexpr int kTrackPasses = 400;
// The periods a ship's flight is tried for: from half a second to two.
constexpr int kTrackShortestPeriod = 50;
constexpr int kTrackLongestPeriod = 200;
// The ways of foreseeing a ship are judged on where they put it this many passes ahead (about a
// bullet's flight to a target in range), over the last kTrackJudgedPasses passes.
constexpr int kTrackJudgedHorizon = 50;
constexpr int kTrackJudgedPasses = 100;

// A ship's positions over the last kTrackPasses passes, unwrapped across the field's edges (a
// step the shorter way round), and how it is best foreseen: flying on as it flies now, or making
// again the moves it made one period ago, when that put it much nearer where it went of late. A
// pattern flown over and over is then foreseen for as long as it lasts, where its velocity of the
// moment leads a bullet astray within a fraction of a second.
class ShipTrack {
  public:
    // Takes the ship's position and velocity (pixels a pass) at this pass. A track starts afresh
    // at each of its deaths (`deaths` changed): a ship placed anew has no past.
    void Note(double x, double y, double vx, double vy, int16_t deaths, int32_t fieldWidth,
              int32_t fieldHeight);
    // Chooses the way of foreseeing the ship from the passes noted so far.
    void Judge();
    // The period its moves repeat with, in passes, or 0 when it is best foreseen flying on.
    int Period() const { return period_; }
    // How far the ship will have moved `passes` ahead of the last pass noted, by its period;
    // only while Period() is not 0.
    void Displacement(int passes, double& dx, double& dy) const;
    // The mean squared miss, in pixels, of each way over the judged passes (for the tests).
    double FlyingOnMiss() const { return flyingOnMiss_; }
    double PeriodicMiss() const { return periodicMiss_; }

  private:
    // The position `ago` passes before the last noted (0 the last).
    double X(int ago) const;
    double Y(int ago) const;
    double PeriodMiss(int period) const;

    std::vector<double> xs_;
    std::vector<double> ys_;
    std::vector<double> vxs_;
    std::vector<double> vys_;
    int count_ = 0;  // passes noted since the track started
    int next_ = 0;   // where the next pass goes in the rings
    int16_t deaths_ = 0;
    int period_ = 0;
    double flyingOnMiss_ = 0;
    double periodicMiss_ = 0;
};

}  // namespace voidrun
