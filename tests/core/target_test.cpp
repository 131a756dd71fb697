// Target presets: what each one sets, how the norm is found, and the conversions they make.

#include "setup_test_support.h"

#include <filesystem>

namespace {

using fixtures::Fixture;

// Converts the PAL DAT fixture with the pal-vcd target and checks every value the preset fixes:
// codecs, size, rate, bitrates, GOP, audio layout and sector alignment.
TEST_F(SetupTest, PalVcdOfTheDatIsAVideoCd) {
    OpenIn(Fixture::VcdPalDat);
    Opt("target", "pal-vcd");
    const std::string output = Out("vcd.mpg");
    ASSERT_EQ(job_.OpenOutputFile(output), 1) << job_.LastError();
    ASSERT_EQ(Run(), "");

    const fixtures::MediaSummary out = fixtures::Summarize(output);
    ASSERT_TRUE(out.opened) << out.error;
    EXPECT_EQ(out.format, "mpeg");
    ASSERT_EQ(out.count("video"), 1);
    ASSERT_EQ(out.count("audio"), 1);
    const fixtures::StreamSummary& v = *out.first("video");
    EXPECT_EQ(v.codec, "mpeg1video");
    EXPECT_EQ(v.width, 352);
    EXPECT_EQ(v.height, 288);
    EXPECT_DOUBLE_EQ(v.fps, 25.0);
    EXPECT_EQ(v.bitRate, 1150000);
    // The GOP is measured as packets between the first two video key frames.
    EXPECT_EQ(FirstGopLength(output), 15);
    const fixtures::StreamSummary& a = *out.first("audio");
    EXPECT_EQ(a.codec, "mp2");
    EXPECT_EQ(a.bitRate, 224000);
    EXPECT_EQ(a.sampleRate, 44100);
    EXPECT_EQ(a.channels, 2);
    // A VCD program stream is made of whole 2324-byte sectors.
    EXPECT_EQ(std::filesystem::file_size(output) % 2324, 0u);
    // Pending still holds the preload that the target set, even after the run.
    EXPECT_FLOAT_EQ(job_.Pending.muxPreloadSec, 0.44f);
}

// One conversion to check. The rate is the expected frame rate as a rational, and gop is the
// expected packet distance between the first two key frames.
struct TargetCase {
    const char* target;
    const char* codec;
    int width, height;
    AVRational rate;
    int gop;
    const char* audioCodec;
    int sampleRate;
};

// The NTSC rows expect 30000/1001 or 24000/1001 frame rates and a GOP of 18. The PAL row expects
// 25 fps and a GOP of 15.
const TargetCase kTargets[] = {
    {"ntsc-svcd", "mpeg2video", 480, 480, {30000, 1001}, 18, "mp2", 44100},
    {"film-dvd", "mpeg2video", 720, 480, {24000, 1001}, 18, "ac3", 48000},
    {"pal-dvd", "mpeg2video", 720, 576, {25, 1}, 15, "ac3", 48000},
};

class TargetConversion : public SetupTest, public ::testing::WithParamInterface<TargetCase> {};

// Each conversion is limited to 1.5 s by -t. The fps is compared within 0.001 because 30000/1001
// is only about 29.97.
TEST_P(TargetConversion, GivesTheSizeRateAndGopOfTheNorm) {
    const TargetCase& c = GetParam();
    OpenIn(Fixture::VcdPalDat);
    Opt("target", c.target);
    Opt("t", "1.5");
    const std::string output = Out("target.mpg");
    ASSERT_EQ(job_.OpenOutputFile(output), 1) << job_.LastError();
    ASSERT_EQ(Run(), "");
    const fixtures::MediaSummary out = fixtures::Summarize(output);
    ASSERT_TRUE(out.opened) << out.error;
    ASSERT_EQ(out.count("video"), 1);
    const fixtures::StreamSummary& v = *out.first("video");
    EXPECT_EQ(v.codec, c.codec);
    EXPECT_EQ(v.width, c.width);
    EXPECT_EQ(v.height, c.height);
    EXPECT_NEAR(v.fps, av_q2d(c.rate), 0.001);
    EXPECT_EQ(FirstGopLength(output), c.gop);
    ASSERT_EQ(out.count("audio"), 1);
    EXPECT_EQ(out.first("audio")->codec, c.audioCodec);
    EXPECT_EQ(out.first("audio")->sampleRate, c.sampleRate);
    EXPECT_EQ(out.first("audio")->channels, 2);
}

// Test parameter names may hold only letters, digits and underscores, so the hyphens are dropped;
// for example, "ntsc-svcd" becomes "ntscsvcd".
INSTANTIATE_TEST_SUITE_P(Targets, TargetConversion, ::testing::ValuesIn(kTargets),
                         [](const auto& info) {
                             std::string name = info.param.target;
                             std::erase(name, '-');
                             return name;
                         });

// An audio-only input leaves no frame rate to find the norm from, so the plain "vcd" target raises
// this message.
TEST_F(SetupTest, VcdAfterAnAudioOnlyInputHasNoFrameRate) {
    OpenIn(Fixture::Mp3Audio);
    EXPECT_EQ(OptError("target", "vcd"), "frame_rate is invalid.");
}

TEST_F(SetupTest, UnknownTargetTypeIsRefused) {
    EXPECT_EQ(OptError("target", "pal-laserdisc"), "Unknown target type");
}

// With no norm in the name, the target takes NTSC from the 29.97 fps input, logs that choice, and
// sets 352x240 at 30000/1001.
TEST_F(SetupTest, VcdAfterAnNtscInputPicksNtscAndSaysSo) {
    OpenIn(Fixture::Ntsc2997Avi);
    Opt("v", "1");
    Opt("target", "vcd");
    EXPECT_TRUE(LogLines::Get().Has("Assuming NTSC for target."));
    EXPECT_EQ(job_.Pending.frameWidth, 352);
    EXPECT_EQ(job_.Pending.frameHeight, 240);
    EXPECT_EQ(av_cmp_q(job_.Pending.frameRate, AVRational{30000, 1001}), 0);
}

// ApplyTarget gets the target, the norm "auto" and a default norm. A pending rate of 10 fps
// matches neither norm, so the third argument decides.
TEST_F(SetupTest, AutomaticNormFallsBackToTheDefaultNorm) {
    // 10 fps is no norm: the default decides, and the log says which.
    Opt("r", "10");
    Opt("v", "1");
    job_.ApplyTarget("vcd", "auto", "pal");
    EXPECT_TRUE(LogLines::Get().Has("Assuming PAL for target."));
    EXPECT_EQ(job_.Pending.frameHeight, 288);
    // The rate is set back to 10 before the second call, so the auto norm again sees a rate that
    // matches no norm.
    Opt("r", "10");
    job_.ApplyTarget("svcd", "auto", "ntsc");
    EXPECT_EQ(job_.Pending.frameHeight, 480);
    EXPECT_EQ(av_cmp_q(job_.Pending.frameRate, AVRational{30000, 1001}), 0);
}

// All rows run on the same job without a reset, so each row also shows that a later DV target
// overwrites the earlier one's pixel format and height.
TEST_F(SetupTest, DvTargetsPickTheirPixelFormats) {
    struct Row {
        const char* target;
        AVPixelFormat format;
        int height;
    } rows[] = {
        {"pal-dv", AV_PIX_FMT_YUV420P, 576},
        {"ntsc-dv", AV_PIX_FMT_YUV411P, 480},
        {"pal-dv50", AV_PIX_FMT_YUV422P, 576},
        {"ntsc-dv50", AV_PIX_FMT_YUV422P, 480},
    };
    for (const Row& r : rows) {
        Opt("target", r.target);
        EXPECT_EQ(job_.Pending.pixelFormat, r.format) << r.target;
        EXPECT_EQ(job_.Pending.frameHeight, r.height) << r.target;
        EXPECT_EQ(job_.Pending.formatName, "dv") << r.target;
        EXPECT_EQ(job_.Pending.audioSampleRate, 48000) << r.target;
    }
}

// The first half expects the 16:9 default and its log line. After a reset and a cleared log, an
// aspect set before the target must survive, with nothing logged about the aspect ratio.
TEST_F(SetupTest, DefaultAspectOnlyWhenNoneIsPending) {
    Opt("target", "pal-dvd");
    EXPECT_TRUE(LogLines::Get().Has("Assuming 16:9 for aspect ratio"));
    EXPECT_DOUBLE_EQ(job_.Pending.aspectRatio, 16.0 / 9.0);

    job_.Reset();
    LogLines::Get().Clear();
    Opt("aspect", "2.35");
    Opt("target", "pal-vcd");
    EXPECT_FALSE(LogLines::Get().HasPart("for aspect ratio"));
    EXPECT_DOUBLE_EQ(job_.Pending.aspectRatio, 2.35);
}

// Audio bitrate and size given after the target replace the preset's values, while the video
// bitrate it did not touch stays at the preset's 1150000.
TEST_F(SetupTest, OptionsAfterTheTargetOverrideItsValues) {
    OpenIn(Fixture::VcdPalDat);
    Opt("target", "pal-vcd");
    Opt("ab", "128000");
    Opt("s", "176x144");
    Opt("t", "1");
    const std::string output = Out("vcd_b.mpg");
    ASSERT_EQ(job_.OpenOutputFile(output), 1) << job_.LastError();
    ASSERT_EQ(Run(), "");
    const fixtures::MediaSummary out = fixtures::Summarize(output);
    ASSERT_EQ(out.count("video"), 1);
    EXPECT_EQ(out.first("video")->width, 176);
    EXPECT_EQ(out.first("video")->bitRate, 1150000);
    ASSERT_EQ(out.count("audio"), 1);
    EXPECT_EQ(out.first("audio")->bitRate, 128000);
}

} // namespace
