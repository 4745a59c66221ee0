// The system's millisecond tick counter and the random source.
#pragma once

#include <random>

#include "base/services.h"

namespace voidrun {

// Milliseconds since boot from CLOCK_MONOTONIC, wrapping at 2^32 like the counter it stands for.
class SystemTickCounter : public TickCounter {
  public:
    int32_t GetTickCount() override;
};

// Sleeps until the tick counter reads `tick` (absolute CLOCK_MONOTONIC deadline), or until a
// signal arrives, whichever comes first.
void SleepUntilTick(int32_t tick);
// Sleeps until the tick counter reaches `tick` or `socket` can be read, whichever comes first; a
// signal ends the sleep early as well. True when the socket can be read.
bool SleepUntilTickOrReadable(int32_t tick, int32_t socket);

// A Mersenne Twister giving uniform numbers in [0, 1), reseeded from the clock.
class SystemRandom : public RandomSource {
  public:
    SystemRandom();
    double Rnd() override;
    void Randomize() override;

  private:
    std::mt19937 engine_;
    std::uniform_real_distribution<double> uniform_{0.0, 1.0};
};

}  // namespace voidrun
