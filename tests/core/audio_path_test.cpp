// The audio path: volume, one resampler for rate, layout and format, and the audio sync method.

#include "path_test_support.h"

#include <algorithm>
#include <cstdlib>

using namespace pathtest;
using fixtures::Fixture;

// Each case pairs a fixed-point gain, where 256 leaves samples unchanged, with an output name: 512
// doubles, 128 halves and 256 * 40 multiplies by forty.
TEST_F(JobTest, VolumeScalesSixteenBitSamplesWithRoundingAndClipping) {
    const std::string input = fixtures::Path(Fixture::WavAudio);
    const TSamples in = DecodeAudio(input);
    ASSERT_TRUE(in.ok);
    struct Case {
        int volume;
        const char* name;
    } cases[] = {{512, "double.wav"}, {128, "half.wav"}, {256 * 40, "loud.wav"}};
    for (const Case& c : cases) {
        TCustomFFmpeg job(20);
        const std::string output = Out(c.name);
        RunJob(job, {}, input, {{"vol", std::to_string(c.volume)}}, output);
        const TSamples out = DecodeAudio(output);
        ASSERT_TRUE(out.ok);
        // The gain changes sample values only, so the output must hold exactly as many samples as
        // the input.
        ASSERT_EQ(out.data.size(), in.data.size()) << c.volume;
        int clipped = 0;
        for (size_t i = 0; i < in.data.size(); ++i) {
            // The expected sample adds 128 before the shift by 8, so it rounds to nearest, then
            // clamps to the 16-bit range; for example 3 at volume 128 gives (384 + 128) >> 8 = 2,
            // and 1000 at volume 10240 gives 40000, clamped to 32767.
            const int expected = std::clamp((in.data[i] * c.volume + 128) >> 8, -32768, 32767);
            ASSERT_EQ(out.data[i], expected) << "volume " << c.volume << " sample " << i;
            clipped += expected == 32767 || expected == -32768;
        }
        // Only the forty-fold gain has to reach the limits, which proves that clipping is
        // exercised and not merely allowed.
        if (c.volume == 256 * 40) {
            EXPECT_GT(clipped, 0);
        }
    }
}

TEST_F(JobTest, StereoAt48kToMonoAt441kUsesOneResampler) {
    const std::string input = fixtures::Path(Fixture::WavAudio); // 48 kHz stereo, 2 s
    TCustomFFmpeg job(20);
    const std::string output = Out("mono.wav");
    RunJob(job, {}, input, {{"ar", "44100"}, {"ac", "1"}}, output);
    // The rate change and the stereo-to-mono change must share a single resampler rather than
    // chaining two.
    EXPECT_EQ(job.ResamplersCreated(), 1);
    const TSamples out = DecodeAudio(output);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.sampleRate, 44100);
    EXPECT_EQ(out.channels, 1);
    // Two seconds at 44100 Hz is 88200 frames, and the tolerance of 1 % allows 441 frames either
    // way.
    EXPECT_NEAR(static_cast<double>(out.Frames()), 2.0 * 44100, 44100 * 0.01);
}

TEST_F(JobTest, SameRateAndLayoutNeedsNoResampler) {
    TCustomFFmpeg job(20);
    RunJob(job, {}, fixtures::Path(Fixture::WavAudio), {}, Out("same.wav"));
    // Without rate or channel options the output keeps the input's format, so no resampler is
    // created at all.
    EXPECT_EQ(job.ResamplersCreated(), 0);
}

// Audio that starts 0.5 s after the video: with async 1 the output's audio begins with 0.5 s of
// silence; without it the samples start at once.
class AudioSyncCase : public JobTest, public ::testing::WithParamInterface<int> {};

TEST_P(AudioSyncCase, LateAudioGetsSilenceOnlyWithAsync) {
    const int async = GetParam();
    const std::string input = fixtures::Path(Fixture::AudioLateMkv);
    TLogCapture log;
    TCustomFFmpeg job(20);
    const std::string output = Out("late.wav");
    RunJob(job, {}, input,
           {{"vn", "1"}, {"ar", "44100"}, {"async", std::to_string(async)}, {"v", "3"}}, output);
    const TSamples out = DecodeAudio(output);
    ASSERT_TRUE(out.ok);
    const double seconds = static_cast<double>(out.Frames()) / out.sampleRate;
    // The source holds 2.5 s of tone.
    EXPECT_NEAR(seconds, async ? 3.0 : 2.5, 0.05);
    // Where the tone starts.
    long long firstLoud = 0;
    // Samples are interleaved, so the first channel of frame n sits at n * channels; if no frame
    // reaches 64 the scan stops at Frames().
    while (firstLoud < out.Frames() && std::abs(out.data[firstLoud * out.channels]) < 64)
        ++firstLoud;
    // With async the tone must begin after about 0.5 s, that is 22050 frames at 44100 Hz, within
    // 30 ms.
    EXPECT_NEAR(static_cast<double>(firstLoud) / out.sampleRate, async ? 0.5 : 0.0, 0.03);
    EXPECT_EQ(log.Contains("audio samples of silence"), async != 0);
}

// The suite runs once with async 0 and once with async 1.
INSTANTIATE_TEST_SUITE_P(Async, AudioSyncCase, ::testing::Values(0, 1));

TEST_F(JobTest, AsyncAboveOneCompensatesThroughTheResamplerInSmallSteps) {
    // A source whose timestamps run 1 % fast: the drift grows slowly and is stretched away.
    const std::string input = fixtures::Path(Fixture::WavAudio);
    TLogCapture log;
    TCustomFFmpeg job(20);
    // itsscale 0:0.99 rescales the timestamps of input stream 0, so they drift from the sample
    // count, and async 1000 allows resampler compensation.
    RunJob(job, {{"itsscale", "0:0.99"}}, input, {{"async", "1000"}, {"v", "3"}},
           Out("stretch.wav"));
    // Drift compensation goes through the single resampler instead of adding a second one.
    EXPECT_EQ(job.ResamplersCreated(), 1);
    bool compensated = false;
    for (const std::string& line : log.Lines()) {
        int compensation = 0;
        // %*f skips the drift value, so sscanf returns 1 only when the compensation integer is
        // parsed.
        if (std::sscanf(line.c_str(), "compensating audio timestamp drift:%*f compensation:%d",
                        &compensation) == 1) {
            compensated = true;
            // No single compensation step may exceed the async value of 1000.
            EXPECT_LE(std::abs(compensation), 1000) << line;
        }
    }
    // At least one compensation line must appear, otherwise the drift was never corrected.
    EXPECT_TRUE(compensated);
}
