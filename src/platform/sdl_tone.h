// Square-wave tones through SDL audio; a silent wait of the same length without a device.
#pragma once

#include <SDL.h>

#include "platform/services.h"

namespace voidrun {

class SdlTone : public ToneOutput {
  public:
    SdlTone();
    ~SdlTone() override;
    SdlTone(const SdlTone&) = delete;
    SdlTone& operator=(const SdlTone&) = delete;

    void Beep(int frequency, int milliseconds) override;

  private:
    SDL_AudioDeviceID device_ = 0;
    int sampleRate_ = 44100;
};

}  // namespace voidrun
