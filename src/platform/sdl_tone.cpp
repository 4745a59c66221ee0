// Tones for the death sound and hits: square waves queued on an SDL audio device.
#include "platform/sdl_tone.h"

#include <vector>

#include "game/tick.h"
#include "platform/system_clock.h"

namespace voidrun {

namespace {
constexpr int16_t kAmplitude = 6000;
// Keeps the device's queue short so a tone is heard when it is played, not later.
constexpr int kMaxQueuedMs = 40;
}  // namespace

SdlTone::SdlTone() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) return;
    sampleRate_ = have.freq;
    SDL_PauseAudioDevice(device_, 0);
}

SdlTone::~SdlTone() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
}

void SdlTone::Beep(int frequency, int milliseconds) {
    SystemTickCounter clock;
    const int32_t end = TickAfter(clock.GetTickCount(), milliseconds > 0 ? milliseconds : 0);
    if (device_ != 0 && milliseconds > 0) {
        const int samples = sampleRate_ * milliseconds / 1000;
        std::vector<int16_t> wave(static_cast<size_t>(samples), 0);
        // A frequency of 0 (or one outside hearing) is a pause of the same length.
        if (frequency >= 37 && frequency <= 32767) {
            const double halfPeriod = sampleRate_ / (2.0 * frequency);
            for (int i = 0; i < samples; ++i) {
                wave[static_cast<size_t>(i)] =
                    (static_cast<int>(i / halfPeriod) % 2) ? -kAmplitude : kAmplitude;
            }
        }
        const Uint32 maxQueued = static_cast<Uint32>(sampleRate_ * kMaxQueuedMs / 1000 * 2);
        if (SDL_GetQueuedAudioSize(device_) < maxQueued) {
            SDL_QueueAudio(device_, wave.data(),
                           static_cast<Uint32>(wave.size() * sizeof(int16_t)));
        }
    }
    SleepUntilTick(end);
}

}  // namespace voidrun
