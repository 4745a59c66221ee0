// Tones for the death sound and hits: square waves queued on an SDL audio device.
#include "platform/sdl_tone.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace voidrun {

namespace {
constexpr int16_t kAmplitude = 6000;
// Frequencies a tone is made for; any other (the death sound draws 0 at times) is a pause of
// the same length.
constexpr int kLowestHz = 37;
constexpr int kHighestHz = 32767;
}  // namespace

SdlTone::SdlTone() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    audioStarted_ = true;
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    SDL_AudioSpec have{};
    // No callback: tones go in through SDL_QueueAudio, which SDL converts to the device's format.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) return;
    sampleRate_ = have.freq;
    SDL_PauseAudioDevice(device_, 0);
}

SdlTone::~SdlTone() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (audioStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int SdlTone::QueuedMilliseconds() const {
    if (device_ == 0) return 0;
    const Uint32 bytes = SDL_GetQueuedAudioSize(device_);
    return static_cast<int>(static_cast<uint64_t>(bytes) * 1000 /
                            (static_cast<uint64_t>(sampleRate_) * sizeof(int16_t)));
}

void SdlTone::Beep(int frequency, int milliseconds) {
    if (device_ == 0 || milliseconds <= 0) return;
    if (QueuedMilliseconds() >= kMaxQueuedToneMs) return;
    // One tone never holds more than the whole queue may.
    const int length = std::min(milliseconds, kMaxQueuedToneMs);
    const auto samples = static_cast<size_t>(static_cast<int64_t>(sampleRate_) * length / 1000);
    std::vector<int16_t> wave(samples, 0);
    if (frequency >= kLowestHz && frequency <= kHighestHz) {
        const double halfPeriod = sampleRate_ / (2.0 * frequency);
        for (size_t i = 0; i < samples; ++i) {
            wave[i] = (static_cast<int64_t>(static_cast<double>(i) / halfPeriod) % 2) ? -kAmplitude
                                                                                      : kAmplitude;
        }
    }
    // The device plays what is queued in order, so tones follow one another as they were asked
    // for, and the caller goes on at once.
    SDL_QueueAudio(device_, wave.data(), static_cast<Uint32>(wave.size() * sizeof(int16_t)));
}

}  // namespace voidrun
