// Run start per output stream: stream copy and its refusals, the filter graph, cropping and
// scaling, two-pass logs, encoders outside libavcodec and the messages of opening codecs and
// writing headers.

#include "setup_test_support.h"

#include <filesystem>
#include <fstream>

namespace {

using fixtures::Fixture;

TEST_F(SetupTest, StreamCopyTakesTheSourcesCodecParameters) {
    OpenIn(Fixture::Mp4H264Aac);
    Opt("vcodec", "copy");
    Opt("acodec", "copy");
    const std::string output = Out("copy.mkv");
    // OpenOutputFile returns the number of output files now open, so it is 1 here and 2 at the
    // second call further down.
    ASSERT_EQ(job_.OpenOutputFile(output), 1) << job_.LastError();
    // Run returns an empty string on success and the error message otherwise.
    ASSERT_EQ(Run(), "");
    // Stream copy passes packets through, so no decoder is ever opened.
    EXPECT_EQ(job_.OpenDecoderCount(), 0);
    const fixtures::MediaSummary out = fixtures::Summarize(output);
    ASSERT_EQ(out.count("video"), 1);
    EXPECT_EQ(out.first("video")->codec, "h264");
    EXPECT_EQ(out.first("video")->width, 320);
    EXPECT_EQ(out.first("video")->height, 240);
    ASSERT_EQ(out.count("audio"), 1);
    EXPECT_EQ(out.first("audio")->codec, "aac");
    EXPECT_EQ(out.first("audio")->sampleRate, 44100);
    EXPECT_EQ(out.first("audio")->channels, 2);
    const std::string input = fixtures::Path(Fixture::Mp4H264Aac);
    // The copied stream must decode to as many frames as the source and keep its duration within
    // 0.1 s.
    EXPECT_EQ(fixtures::CountDecoded(output, "video"), fixtures::CountDecoded(input, "video"));
    EXPECT_NEAR(out.durationSec, fixtures::Summarize(input).durationSec, 0.1);
}

// A refusal row holds a test name, a setup applied to the job, and the exact message Run must
// return.
struct CopyRefusal {
    const char* name;
    std::function<void(TCustomFFmpeg&)> arrange;
    const char* message;
};

class CopyRefusals : public SetupTest, public ::testing::WithParamInterface<CopyRefusal> {};

TEST_P(CopyRefusals, EndTheRunBeforeAnythingIsWritten) {
    const CopyRefusal& c = GetParam();
    OpenIn(Fixture::VcdPalDat);
    // The setup runs after the input is opened but before the output, so its options apply to the
    // output stream.
    c.arrange(job_);
    const std::string output = Out("refused.mpg");
    ASSERT_EQ(job_.OpenOutputFile(output), 1) << job_.LastError();
    EXPECT_EQ(Run(), c.message);
    // The refusal must end the run before the output file is created.
    EXPECT_FALSE(std::filesystem::exists(output));
}

const CopyRefusal kCopyRefusals[] = {
    {"CustomHook",
     [](TCustomFFmpeg& job) {
         SetOption(job.Pending, job, "vcodec", "copy");
         // The hook does nothing; assigning it is enough to provoke the refusal.
         job.OnCustomHook = [](TCustomFFmpeg*, TBitmap*, bool&, bool&, int64_t, int) {};
     },
     "-vcodec copy and CustomHook are incompatible (frames are not decoded)"},
    {"PreviewWindow",
     [](TCustomFFmpeg& job) {
         SetOption(job.Pending, job, "vcodec", "copy");
         // Flag values 1 and 2 lead to the same PostHooks message.
         job.SetHookFlags(1);
     },
     "-vcodec copy and PostHooks are incompatible (frames are not decoded)"},
    {"PreviewBitmap",
     [](TCustomFFmpeg& job) {
         SetOption(job.Pending, job, "vcodec", "copy");
         job.SetHookFlags(2);
     },
     "-vcodec copy and PostHooks are incompatible (frames are not decoded)"},
    {"Volume",
     [](TCustomFFmpeg& job) {
         SetOption(job.Pending, job, "acodec", "copy");
         // The volume option needs decoded samples, which stream copy never produces.
         SetOption(job.Pending, job, "vol", "512");
     },
     "-acodec copy and -vol are incompatible (frames are not decoded)"},
};

// Each instantiated test is named after the row's name field.
INSTANTIATE_TEST_SUITE_P(Rows, CopyRefusals, ::testing::ValuesIn(kCopyRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

struct SizeCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> options;
    int width, height;
};

// The source is 352x288; cropping 16 from top and bottom leaves 352x256, 32 from the left leaves
// 320x288, and crop followed by a size option scales the cropped picture to that size.
const SizeCase kSizes[] = {
    {"FlipAndNegateKeepTheSize", {{"vf", "hflip,negate"}}, 352, 288},
    {"FilterScales", {{"vf", "scale=176:144"}}, 176, 144},
    {"CropBands", {{"croptop", "16"}, {"cropbottom", "16"}}, 352, 256},
    {"CropThenScale", {{"croptop", "16"}, {"cropbottom", "16"}, {"s", "176x144"}}, 176, 144},
    {"CropWithAFilter", {{"cropleft", "32"}, {"vf", "hflip"}}, 320, 288},
    {"Resize", {{"s", "160x128"}}, 160, 128},
};

class PictureSizes : public SetupTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(PictureSizes, OutputHasTheExpectedSize) {
    const SizeCase& c = GetParam();
    OpenIn(Fixture::VcdPalDat);
    for (const auto& [name, value] : c.options)
        Opt(name, value);
    Opt("t", "1");
    const std::string output = Out("size.avi");
    ASSERT_EQ(job_.OpenOutputFile(output), 1) << job_.LastError();
    ASSERT_EQ(Run(), "");
    const fixtures::DecodedStream d = fixtures::Decode(output, "video");
    ASSERT_TRUE(d.ok) << d.error;
    // Every decoded frame must share one size, so the size never changes within the stream.
    ASSERT_EQ(d.sizes.size(), 1u);
    EXPECT_EQ(d.sizes[0], std::make_pair(c.width, c.height));
    EXPECT_GE(d.frames, 24);
}

INSTANTIATE_TEST_SUITE_P(Rows, PictureSizes, ::testing::ValuesIn(kSizes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupTest, ABadFilterDescriptionEndsTheRun) {
    OpenIn(Fixture::VcdPalDat);
    Opt("vf", "nosuchfilter");
    ASSERT_EQ(job_.OpenOutputFile(Out("bad.avi")), 1) << job_.LastError();
    const std::string message = Run();
    // rfind with position 0 tests whether the message starts with the prefix.
    EXPECT_EQ(message.rfind("Error opening filters: ", 0), 0u) << message;
}

TEST_F(SetupTest, TwoPassMpeg4) {
    const std::string prefix = Out("stats");
    OpenIn(Fixture::VcdPalDat);
    Opt("vcodec", "mpeg4");
    Opt("b", "300000");
    Opt("pass", "1");
    Opt("passlogfile", prefix);
    ASSERT_EQ(job_.OpenOutputFile(Out("pass1.avi")), 1) << job_.LastError();
    ASSERT_EQ(Run(), "");
    // The first pass writes its statistics to the prefix followed by "-0.log".
    const std::string log = prefix + "-0.log";
    ASSERT_TRUE(std::filesystem::exists(log));
    EXPECT_GT(std::filesystem::file_size(log), 100u);

    // Reset clears the job, so the input and every option are set again for the second pass.
    job_.Reset();
    OpenIn(Fixture::VcdPalDat);
    Opt("vcodec", "mpeg4");
    Opt("b", "300000");
    Opt("pass", "2");
    Opt("passlogfile", prefix);
    const std::string output = Out("pass2.avi");
    ASSERT_EQ(job_.OpenOutputFile(output), 1) << job_.LastError();
    ASSERT_EQ(Run(), "");
    // The second pass reads the first pass's log and must encode every source frame.
    EXPECT_EQ(fixtures::CountDecoded(output, "video"),
              fixtures::CountDecoded(fixtures::Path(Fixture::VcdPalDat), "video"));
}

TEST_F(SetupTest, PassTwoWithoutALogNamesTheDefaultLog) {
    // A default log left in the working directory would let pass 2 succeed, so its absence is a
    // precondition.
    ASSERT_FALSE(std::filesystem::exists("ffmpeg2pass-0.log"));
    OpenIn(Fixture::VcdPalDat);
    Opt("vcodec", "mpeg4");
    Opt("pass", "2");
    ASSERT_EQ(job_.OpenOutputFile(Out("p2.avi")), 1) << job_.LastError();
    // Without passlogfile the default prefix ffmpeg2pass is used, and its name appears in the
    // message.
    EXPECT_EQ(Run(),
              "Cannot read file: Error reading log file \"ffmpeg2pass-0.log\" for pass-2 encoding");
}

TEST_F(SetupTest, PassOneLogThatCannotBeWritten) {
    // The folder does not exist, so the pass-1 log cannot be created.
    const std::string prefix = Out("no_such_folder/stats");
    OpenIn(Fixture::VcdPalDat);
    Opt("pass", "1");
    Opt("passlogfile", prefix);
    ASSERT_EQ(job_.OpenOutputFile(Out("p1.avi")), 1) << job_.LastError();
    EXPECT_EQ(Run(), "Cannot write log file " + prefix + "-0.log for pass-1 encoding");
}

// An error row holds its input, options in order, output file name, and the exact message Run must
// return.
struct RunErrorCase {
    const char* name;
    Fixture input;
    std::vector<std::pair<const char*, const char*>> options;
    const char* file;
    const char* message;
};

const RunErrorCase kRunErrors[] = {
    {"NoSubtitleEncoder",
     Fixture::MkvTwoAudioSubs,
     {{"newsubtitle", ""}},
     "subs.avi",
     "Encoder (codec id 0) not found for output stream #0.2 (Subtitle)"},
    {"EncoderRefusesTheSize",
     Fixture::VcdPalDat,
     {{"vcodec", "h263"}, {"s", "100x100"}},
     "h263.avi",
     "Error while opening encoder for output stream #0.0 (Video) - maybe incorrect parameters "
     "such as bit_rate, rate, width or height. Please check error log message to find out more "
     "detail information."},
    {"MuxerRefusesTheCodec",
     Fixture::VcdPalDat,
     {{"vcodec", "wmv2"}},
     "wmv2.mp4",
     "Could not write header for output file #0 (incorrect codec parameters ?)"},
};

class RunErrors : public SetupTest, public ::testing::WithParamInterface<RunErrorCase> {};

TEST_P(RunErrors, EndTheRunWithTheirMessage) {
    const RunErrorCase& c = GetParam();
    OpenIn(c.input);
    const std::string output = Out(c.file);
    bool opened = false;
    for (const auto& [name, value] : c.options) {
        // The output is opened just before the first option whose name starts with "new", because
        // that option adds a stream to the open output; other options come before the open.
        if (std::string(name).rfind("new", 0) == 0 && !opened) {
            ASSERT_EQ(job_.OpenOutputFile(output), 1) << job_.LastError();
            opened = true;
        }
        Opt(name, value);
    }
    // Rows without a "new" option open the output after all options are set.
    if (!opened) {
        ASSERT_EQ(job_.OpenOutputFile(output), 1) << job_.LastError();
    }
    EXPECT_EQ(Run(), c.message);
    // The error must also be logged, after the stream mapping, which shows the failure happens
    // once the run has started.
    EXPECT_TRUE(LogLines::Get().Has(c.message));
    EXPECT_TRUE(LogLines::Get().Has("Stream mapping:"));
    // After the failure no encoder or decoder may remain open.
    EXPECT_EQ(job_.OpenEncoderCount(), 0);
    EXPECT_EQ(job_.OpenDecoderCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, RunErrors, ::testing::ValuesIn(kRunErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// Requesting libfaac produces an AAC stream.
TEST_F(SetupTest, LibfaacIsTodaysAac) {
    OpenIn(Fixture::WavAudio);
    Opt("acodec", "libfaac");
    const std::string output = Out("faac.m4a");
    ASSERT_EQ(job_.OpenOutputFile(output), 1) << job_.LastError();
    ASSERT_EQ(Run(), "");
    const fixtures::MediaSummary out = fixtures::Summarize(output);
    ASSERT_EQ(out.count("audio"), 1);
    EXPECT_EQ(out.first("audio")->codec, "aac");
}

TEST_F(SetupTest, AmrOutputIsEncodedByOpencore) {
    OpenIn(Fixture::WavAudio);
    Opt("acodec", "libopencore_amrnb");
    Opt("ab", "12200");
    const std::string output = Out("speech.amr");
    ASSERT_EQ(job_.OpenOutputFile(output), 1) << job_.LastError();
    // The rate warning is logged while the output is opened, before Run, because the source rate
    // is not one that AMR-NB accepts and 8000 is used instead.
    EXPECT_TRUE(
        LogLines::Get().Has("Requested sampling rate unsupported using closest supported (8000)"));
    ASSERT_EQ(Run(), "");
    std::ifstream file(output, std::ios::binary);
    char magic[6] = {};
    file.read(magic, 6);
    // An AMR file starts with the 6-byte magic "#!AMR\n".
    EXPECT_EQ(std::string(magic, 6), "#!AMR\n");
    const fixtures::MediaSummary out = fixtures::Summarize(output);
    ASSERT_EQ(out.count("audio"), 1);
    EXPECT_EQ(out.first("audio")->codec, "amr_nb");
    EXPECT_EQ(out.first("audio")->sampleRate, 8000);
    EXPECT_EQ(out.first("audio")->channels, 1);
    // 2 s of 20 ms frames, the last one filled up.
    const long long samples = fixtures::CountDecoded(output, "audio");
    // Two seconds at 8000 Hz is 16000 samples, and padding the last 20 ms frame adds at most 160
    // more.
    EXPECT_GE(samples, 16000);
    EXPECT_LE(samples, 16000 + 160);
    // 12.2 kbit/s: 32 bytes per frame after the 6-byte magic.
    EXPECT_EQ((std::filesystem::file_size(output) - 6) % 32, 0u);
}

TEST_F(SetupTest, AmrIsTheDefaultEncoderOfTheAmrFormat) {
    OpenIn(Fixture::Mp3Audio);
    // 8000 Hz mono is already valid for AMR-NB, so no rate warning is expected.
    Opt("ar", "8000");
    Opt("ac", "1");
    const std::string output = Out("default.amr");
    ASSERT_EQ(job_.OpenOutputFile(output), 1) << job_.LastError();
    EXPECT_FALSE(LogLines::Get().HasPart("Requested sampling rate unsupported"));
    ASSERT_EQ(Run(), "");
    const fixtures::MediaSummary out = fixtures::Summarize(output);
    ASSERT_EQ(out.count("audio"), 1);
    EXPECT_EQ(out.first("audio")->codec, "amr_nb");
    // The output keeps the three-second length of the MP3 source.
    EXPECT_NEAR(out.durationSec, 3.0, 0.1);
}

} // namespace

namespace {

TEST_F(SetupTest, ASecondOutputWithAnEncoderWithoutFormatsHasNoPixelFormat) {
    // The first video stream uses up the pending pixel format; an encoder that lists no formats
    // has nothing to fall back on.
    OpenIn(fixtures::Fixture::VcdPalDat);
    ASSERT_EQ(job_.OpenOutputFile(Out("first.avi")), 1) << job_.LastError();
    Opt("vcodec", "rawvideo");
    Opt("an", "");
    // The second output uses rawvideo with audio disabled, and its open returns 2 because two
    // output files are now open.
    ASSERT_EQ(job_.OpenOutputFile(Out("second.avi")), 2) << job_.LastError();
    EXPECT_EQ(Run(), "Video pixel format is unknown, stream cannot be encoded");
}

} // namespace
