// Vector helpers of the simulation: polar sums, moving a point, distances, angle wrapping.
#pragma once

namespace voidrun {

// Sum of the vectors (m1, a1) and (m2, a2) as length `m` and angle `a`; `a` keeps its old
// value when the sum has no vertical part.
void AddPolar(double m1, double a1, double m2, double a2, float& m, float& a);
// Moves the point (x, y) by `distance` along `course` (0 is up, clockwise).
void Advance(float& x, float& y, double distance, double course);
// Distance between two points.
float Distance(double x1, double y1, double x2, double y2);
// `a` brought into 0 to 6.28318; a non-finite angle becomes 0.
float WrapAngle(float a);

}  // namespace voidrun
