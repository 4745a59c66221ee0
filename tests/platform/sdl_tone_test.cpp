// The tone: queued on the audio device in order, never waited for, bounded, silent without sound.
#include "platform/sdl_tone.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace voidrun {
namespace {

constexpr int kRate = 44100;

// SDL's disk audio driver plays in real time into a file, so what the device played can be read
// back sample by sample.
class DiskAudio : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/voidrun-tone-XXXXXX";
        ASSERT_NE(mkstemp(pattern), -1);
        file_ = pattern;
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file_.c_str(), 1);
    }
    void TearDown() override {
        std::remove(file_.c_str());
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    // Waits until the device has played everything queued on it, then closes it; the samples
    // it played that are not silence, in order.
    std::vector<int16_t> PlayOut(std::unique_ptr<SdlTone> tone) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (tone->QueuedMilliseconds() > 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The last chunk taken from the queue is still being written for one device buffer.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        tone.reset();
        std::vector<int16_t> sound;
        FILE* in = std::fopen(file_.c_str(), "rb");
        if (in == nullptr) return sound;
        int16_t sample = 0;
        while (std::fread(&sample, sizeof sample, 1, in) == 1) {
            if (sample != 0) sound.push_back(sample);
        }
        std::fclose(in);
        return sound;
    }
    std::string file_;
};

// A square wave of `hz` for `ms`, starting high, as the tone makes it.
std::vector<int16_t> SquareWave(int hz, int ms) {
    std::vector<int16_t> wave;
    const int samples = kRate * ms / 1000;
    const int half = kRate / (2 * hz);  // a whole number of samples for the frequencies below
    for (int i = 0; i < samples; ++i) wave.push_back((i / half) % 2 ? -6000 : 6000);
    return wave;
}

TEST_F(DiskAudio, TonesPlayOneAfterAnotherAndBeepReturnsBeforeTheyHavePlayed) {
    auto tone = std::make_unique<SdlTone>();
    ASSERT_TRUE(tone->HasDevice());
    tone->Beep(441, 300);
    tone->Beep(0, 50);  // a pause: nothing is heard
    tone->Beep(882, 200);
    // Had Beep waited for its tone, no more than the last one could still be queued.
    EXPECT_GE(tone->QueuedMilliseconds(), 450);
    std::vector<int16_t> expected = SquareWave(441, 300);
    const std::vector<int16_t> second = SquareWave(882, 200);
    expected.insert(expected.end(), second.begin(), second.end());
    const std::vector<int16_t> played = PlayOut(std::move(tone));
    ASSERT_EQ(played.size(), expected.size());
    EXPECT_EQ(played, expected);
}

TEST_F(DiskAudio, AToneThatFindsASecondQueuedIsDropped) {
    auto tone = std::make_unique<SdlTone>();
    ASSERT_TRUE(tone->HasDevice());
    tone->Beep(441, 600);
    tone->Beep(441, 500);  // 600 ms queued: taken, and the queue passes 1 s
    tone->Beep(882, 300);  // dropped
    EXPECT_GT(tone->QueuedMilliseconds(), kMaxQueuedToneMs);
    const std::vector<int16_t> played = PlayOut(std::move(tone));
    EXPECT_EQ(played.size(), static_cast<size_t>(kRate * 1100 / 1000));
}

TEST(SdlTone, OneToneNeverHoldsMoreThanTheWholeQueue) {
    SdlTone tone;  // the dummy driver: it plays into nothing, in real time
    ASSERT_TRUE(tone.HasDevice());
    tone.Beep(441, 60000);
    EXPECT_GT(tone.QueuedMilliseconds(), 0);
    EXPECT_LE(tone.QueuedMilliseconds(), kMaxQueuedToneMs);
}

TEST(SdlTone, WithoutAnAudioDeviceNothingIsPlayedAndNothingWaits) {
    setenv("SDL_AUDIODRIVER", "none-such", 1);
    SdlTone tone;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_FALSE(tone.HasDevice());
    // Waiting out this tone would take 24 days: the test returns only because Beep does.
    tone.Beep(441, INT_MAX);
    EXPECT_EQ(tone.QueuedMilliseconds(), 0);
}

}  // namespace
}  // namespace voidrun
