// Square-wave tones queued on the SDL audio device and never waited for; silence without one.
#pragma once

#include <SDL.h>

#include "base/services.h"

namespace voidrun {

// Most sound the device's queue holds: a tone that finds it this long already is dropped, so a
// burst of hits or deaths is never heard long after it happened and the queue cannot grow.
constexpr int kMaxQueuedToneMs = 1000;

class SdlTone : public ToneOutput {
  public:
    // Opens the default audio device; without one every tone is silent.
    SdlTone();
    ~SdlTone() override;
    SdlTone(const SdlTone&) = delete;
    SdlTone& operator=(const SdlTone&) = delete;

    // Queues the tone behind those still playing and returns at once.
    void Beep(int frequency, int milliseconds) override;
    // True when an audio device was opened.
    bool HasDevice() const { return device_ != 0; }
    // Milliseconds of sound queued on the device and not yet played; 0 without a device.
    int QueuedMilliseconds() const;

  private:
    bool audioStarted_ = false;
    SDL_AudioDeviceID device_ = 0;
    int sampleRate_ = 44100;
};

}  // namespace voidrun
