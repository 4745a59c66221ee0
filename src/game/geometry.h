// Vector helpers of the simulation: polar sums, moving a point, distances, angle and field wrap.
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
// Brings a point that left the field back in, four tests in this order: x below 0 becomes
// `toWidth`, x past `pastWidth` becomes 0, and the same for y with `toHeight` and `pastHeight`.
// A point exactly on an edge stays. Ships test against the field itself; bullets test their far
// edges against the window's client area, which is smaller than the field until the window has
// been sized, so a bullet wrapped to the far edge then goes on to 0.
void WrapToField(float& x, float& y, int toWidth, int toHeight, int pastWidth, int pastHeight);

}  // namespace voidrun
