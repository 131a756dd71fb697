// Opening inputs and outputs: the messages of each step, the kinds of stream an output gets, the
// start position and the recording time, and what the stream constructors take.

#include "setup_test_support.h"

#include <filesystem>

namespace {

using fixtures::Fixture;

// Drives the SetupTest job through Opt, OpenInputFile or OpenIn, OpenOutputFile and Run, and
// checks each failing step's exact LastError text, the streams of the written file, and which
// pending settings each open uses up. Opt puts an option into the job's pending settings, and the
// next open that uses that option takes and clears it. The order of Opt calls against the opens
// therefore decides which file an option applies to. The failing opens come from two tables, run
// as parameterized suites whose tests are named by each row's first field. Written files are read
// back with fixtures::Summarize.
TEST_F(SetupTest, StartPositionCutsTheFirstTenSeconds) {
    Opt("ss", "10");
    OpenIn(Fixture::Long30sDat);
    Opt("s", "64x48");
    const std::string output = Out("from10.mpg");
    ASSERT_EQ(job_.OpenOutputFile(output), 1) << job_.LastError();
    ASSERT_EQ(Run(), "");
    const fixtures::MediaSummary out = fixtures::Summarize(output);
    ASSERT_TRUE(out.opened);
    EXPECT_NEAR(out.durationSec, 20.0, 0.3);
    EXPECT_EQ(job_.Pending.startTimeUs, 0) << "used up by the input";
}

TEST_F(SetupTest, RecordingTimeKeepsFiveSeconds) {
    OpenIn(Fixture::Long30sDat);
    // TotalDuration first reports the input's 30 s. Setting t changes it to 5000000 µs at once,
    // before any output is opened.
    EXPECT_NEAR(job_.TotalDuration() / 1e6, 30.0, 0.2);
    Opt("t", "5");
    EXPECT_EQ(job_.TotalDuration(), 5000000);
    Opt("s", "64x48");
    const std::string output = Out("five.mpg");
    ASSERT_EQ(job_.OpenOutputFile(output), 1) << job_.LastError();
    ASSERT_EQ(Run(), "");
    EXPECT_NEAR(fixtures::Summarize(output).durationSec, 5.0, 0.2);
}

// One failing input open: the option and value set before it, and the exact LastError that must
// follow.
struct InputErrorCase {
    const char* name;
    const char* option;
    const char* value;
    const char* message;
};

// The VCD file itself opens fine. The decoder rows fail on the decoder's name or kind (an audio
// decoder given for video, a video decoder for audio), and programid 99 names a program the file
// lacks.
const InputErrorCase kInputErrors[] = {
    {"UnknownDecoder", "vcodec", "nosuchcodec", "Unknown decoder 'nosuchcodec'"},
    {"AudioDecoderAsVideo", "vcodec", "mp2", "Invalid decoder type 'mp2'"},
    {"VideoDecoderAsAudio", "acodec", "mpeg1video", "Invalid decoder type 'mpeg1video'"},
    {"UnknownSubtitleDecoder", "scodec", "nosub", "Unknown decoder 'nosub'"},
    {"MissingProgram", "programid", "99", "Specified program id not found"},
};

class InputErrors : public SetupTest, public ::testing::WithParamInterface<InputErrorCase> {};

TEST_P(InputErrors, FailTheOpenWithTheirMessage) {
    const InputErrorCase& c = GetParam();
    Opt(c.option, c.value);
    EXPECT_FALSE(job_.OpenInputFile(fixtures::Path(Fixture::VcdPalDat)));
    EXPECT_EQ(job_.LastError(), c.message);
    // A failed open adds no input.
    EXPECT_EQ(job_.InputCount(), 0);
    // The per-file settings are used up by the failed open.
    EXPECT_TRUE(job_.Pending.video.codecName.empty());
    EXPECT_TRUE(job_.Pending.audio.codecName.empty());
    EXPECT_EQ(job_.Pending.programId, 0);
}

// Each row becomes its own test, named by its name field.
INSTANTIATE_TEST_SUITE_P(Rows, InputErrors, ::testing::ValuesIn(kInputErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// Unlike the table's errors, an unknown input format is thrown rather than returned. The pending
// format name is still cleared afterwards.
TEST_F(SetupTest, UnknownInputFormatIsRaised) {
    Opt("f", "nosuchformat");
    try {
        job_.OpenInputFile(fixtures::Path(Fixture::VcdPalDat));
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Unknown input format: \"nosuchformat\"");
    }
    EXPECT_TRUE(job_.Pending.formatName.empty());
}

// A forced demuxer and decoder still open the file, and the forced demuxer is the one used.
TEST_F(SetupTest, ForcedFormatAndDecoderOpenTheFile) {
    Opt("f", "mpeg");
    Opt("vcodec", "mpeg1video");
    OpenIn(Fixture::VcdPalDat);
    EXPECT_STREQ(job_.InputFormatContext(0)->iformat->name, "mpeg");
}

TEST_F(SetupTest, MissingInputNamesTheFile) {
    const std::string name = Out("absent.DAT");
    EXPECT_FALSE(job_.OpenInputFile(name));
    EXPECT_EQ(job_.LastError(), name + ": No such file or directory");
}

// An opened input leaves its picture size, frame rate, sample rate, channels and aspect in Pending
// as defaults for the outputs. The MP4 fixture gives 320×240 at 25/1, 44100 Hz stereo, and 4:3.
TEST_F(SetupTest, InputLeavesItsParametersForTheOutputs) {
    OpenIn(Fixture::Mp4H264Aac);
    EXPECT_EQ(job_.Pending.frameWidth, 320);
    EXPECT_EQ(job_.Pending.frameHeight, 240);
    EXPECT_EQ(av_cmp_q(job_.Pending.frameRate, AVRational{25, 1}), 0);
    EXPECT_EQ(job_.Pending.audioSampleRate, 44100);
    EXPECT_EQ(job_.Pending.audioChannels, 2);
    EXPECT_NEAR(job_.Pending.aspectRatio, 4.0 / 3.0, 0.001);
}

struct OutputErrorCase {
    const char* name;
    const char* option; // "" for none
    const char* value;
    const char* file;
    const char* message; // with %s for the output's full name
};

// Errors from the stream constructors carry the name of the constructor that failed. The
// experimental-encoder text uses \r\n line breaks and names the non-experimental encoder.
const OutputErrorCase kOutputErrors[] = {
    {"UnknownFormat", "f", "nosuchmux", "x.avi",
     "Requested output format 'nosuchmux' is not a suitable output format"},
    {"NoFormatForName", "", "", "x.nosuchext", "Unable to find a suitable output format for '%s'"},
    {"ImageSequenceWithoutNumber", "f", "image2", "still.png",
     "%s: Number syntax expected in filename"},
    {"UnknownVideoEncoder", "vcodec", "nosuchenc", "x.avi",
     "new_video_stream fail: Unknown encoder 'nosuchenc'"},
    {"AudioEncoderAsVideo", "vcodec", "mp2", "x.avi",
     "new_video_stream fail: Invalid encoder type 'mp2'"},
    {"UnknownAudioEncoder", "acodec", "libnosuch", "x.avi",
     "new_audio_stream fail: Unknown encoder 'libnosuch'"},
    {"AliasOfAnotherKind", "vcodec", "libfaac", "x.avi",
     "new_video_stream fail: Invalid encoder type 'libfaac'"},
    {"ExperimentalEncoder", "acodec", "vorbis", "x.mkv",
     "new_audio_stream fail: encoder 'vorbis' is experimental and might produce bad "
     "results.\r\nAdd '-strict experimental' if you want to use it.\r\nOr use the non "
     "experimental encoder 'libvorbis'."},
    {"BadRcOverride", "rc_override", "1,2", "x.avi",
     "new_video_stream fail: error parsing rc_override"},
    {"MissingFolder", "", "", "no_such_folder/x.avi", "%s: No such file or directory"},
};

class OutputErrors : public SetupTest, public ::testing::WithParamInterface<OutputErrorCase> {};

// Each row's open returns -1, adds no output and creates no file under the name.
TEST_P(OutputErrors, FailTheOpenWithTheirMessage) {
    const OutputErrorCase& c = GetParam();
    OpenIn(Fixture::VcdPalDat);
    if (c.option[0] != '\0')
        Opt(c.option, c.value);
    const std::string name = Out(c.file);
    EXPECT_EQ(job_.OpenOutputFile(name), -1);
    std::string expected = c.message;
    // Only the first "%s" is replaced, and only in rows that have one.
    if (const size_t at = expected.find("%s"); at != std::string::npos)
        expected.replace(at, 2, name);
    EXPECT_EQ(job_.LastError(), expected);
    EXPECT_EQ(job_.OutputCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(name));
}

INSTANTIATE_TEST_SUITE_P(Rows, OutputErrors, ::testing::ValuesIn(kOutputErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// With strict set to experimental, the vorbis encoder that the error table refuses opens and
// writes one vorbis audio stream.
TEST_F(SetupTest, ExperimentalEncoderOpensWithStrictExperimental) {
    OpenIn(Fixture::WavAudio);
    Opt("strict", "experimental");
    Opt("acodec", "vorbis");
    const std::string output = Out("exp.ogg");
    ASSERT_EQ(job_.OpenOutputFile(output), 1) << job_.LastError();
    ASSERT_EQ(Run(), "");
    const fixtures::MediaSummary out = fixtures::Summarize(output);
    ASSERT_EQ(out.count("audio"), 1);
    EXPECT_EQ(out.first("audio")->codec, "vorbis");
}

// The %03d pattern is numbered from 1, so two frames become frame001 and frame002.
TEST_F(SetupTest, AnImageSequenceWithANumberIsAccepted) {
    OpenIn(Fixture::VcdPalDat);
    Opt("f", "image2");
    Opt("vframes", "2");
    ASSERT_EQ(job_.OpenOutputFile(Out("frame%03d.png")), 1) << job_.LastError();
    ASSERT_EQ(Run(), "");
    EXPECT_TRUE(std::filesystem::exists(Out("frame001.png")));
    EXPECT_TRUE(std::filesystem::exists(Out("frame002.png")));
}

// An MP3-only input written to .mpg gets no video stream, and its audio becomes MP2.
TEST_F(SetupTest, AudioOnlyInputToMpgGivesOneAudioStream) {
    OpenIn(Fixture::Mp3Audio);
    const std::string output = Out("audio.mpg");
    ASSERT_EQ(job_.OpenOutputFile(output), 1) << job_.LastError();
    ASSERT_EQ(Run(), "");
    const fixtures::MediaSummary out = fixtures::Summarize(output);
    EXPECT_EQ(out.count("video"), 0);
    ASSERT_EQ(out.count("audio"), 1);
    EXPECT_EQ(out.first("audio")->codec, "mp2");
}

// Each pass starts from Reset, so nothing from the first output carries into the second.
TEST_F(SetupTest, NoVideoGivesAudioOnly) {
    for (const char* name : {"novideo.avi", "novideo.mp3"}) {
        job_.Reset();
        OpenIn(Fixture::VcdPalDat);
        Opt("vn", "");
        const std::string output = Out(name);
        ASSERT_EQ(job_.OpenOutputFile(output), 1) << job_.LastError();
        EXPECT_FALSE(job_.Pending.video.disabled) << "used up by the output";
        ASSERT_EQ(Run(), "");
        const fixtures::MediaSummary out = fixtures::Summarize(output);
        EXPECT_EQ(out.count("video"), 0) << name;
        EXPECT_EQ(out.count("audio"), 1) << name;
    }
}

TEST_F(SetupTest, UnsupportedSampleRateTakesTheClosestAndWarns) {
    OpenIn(Fixture::VcdPalDat);
    // 45000 lies 900 from 44100 and 3000 from 48000, so 44100 is the closest supported rate.
    Opt("ar", "45000");
    Opt("vn", "");
    Opt("t", "1");
    const std::string output = Out("rate.mp2");
    ASSERT_EQ(job_.OpenOutputFile(output), 1) << job_.LastError();
    EXPECT_TRUE(
        LogLines::Get().Has("Requested sampling rate unsupported using closest supported (44100)"));
    ASSERT_EQ(Run(), "");
    EXPECT_EQ(fixtures::Summarize(output).first("audio")->sampleRate, 44100);
}

// Each stream constructor clears the settings it used: codec name, language, metadata and pixel
// format are empty or NONE right after the open. The written file still carries them.
TEST_F(SetupTest, StreamConstructorsUseUpTheirPerStreamSettings) {
    OpenIn(Fixture::VcdPalDat);
    Opt("vcodec", "mpeg4");
    Opt("vlang", "fre");
    Opt("acodec", "mp2");
    Opt("alang", "eng");
    Opt("metadata", "title=Hello");
    Opt("t", "1");
    const std::string output = Out("tags.mkv");
    ASSERT_EQ(job_.OpenOutputFile(output), 1) << job_.LastError();
    EXPECT_TRUE(job_.Pending.video.codecName.empty());
    EXPECT_TRUE(job_.Pending.audio.language.empty());
    EXPECT_TRUE(job_.Pending.metadata.empty());
    EXPECT_EQ(job_.Pending.pixelFormat, AV_PIX_FMT_NONE);
    ASSERT_EQ(Run(), "");
    const fixtures::MediaSummary out = fixtures::Summarize(output);
    ASSERT_EQ(out.count("video"), 1);
    EXPECT_EQ(out.first("video")->codec, "mpeg4");
    EXPECT_EQ(out.first("video")->language, "fre");
    EXPECT_EQ(out.first("audio")->language, "eng");
    EXPECT_EQ(FileTag(output, "title"), "Hello");
}

// newaudio fails before any output exists. After an output is opened, it adds an audio stream with
// the then-pending codec to the last output.
TEST_F(SetupTest, NewAudioAddsAStreamToTheLastOutput) {
    EXPECT_EQ(OptError("newaudio", ""), "At least one output file must be specified");
    OpenIn(Fixture::MkvTwoAudioSubs);
    Opt("sn", "");
    const std::string output = Out("two.mkv");
    ASSERT_EQ(job_.OpenOutputFile(output), 1) << job_.LastError();
    Opt("acodec", "mp2");
    Opt("newaudio", "");
    ASSERT_EQ(Run(), "");
    const fixtures::MediaSummary out = fixtures::Summarize(output);
    EXPECT_EQ(out.count("video"), 1);
    ASSERT_EQ(out.count("audio"), 2);
    // The added stream comes last, after the one video and the first audio stream, so its index is
    // 2.
    EXPECT_EQ(out.streams[2].codec, "mp2");
}

// g reaches the encoder as the GOP size, so the first GOP of the 1.5 s MPEG-1 output has 5
// pictures.
TEST_F(SetupTest, GenericOptionsReachTheEncoderAndTheMuxer) {
    OpenIn(Fixture::VcdPalDat);
    Opt("g", "5");
    Opt("vcodec", "mpeg1video");
    Opt("t", "1.5");
    const std::string output = Out("gop5.mpg");
    ASSERT_EQ(job_.OpenOutputFile(output), 1) << job_.LastError();
    ASSERT_EQ(Run(), "");
    EXPECT_EQ(FirstGopLength(output), 5);
}

} // namespace

namespace {

// The shared 1080i sample may be absent, and then the test is skipped. Its codec rate is 29.97 and
// its container rate 59.94. The job logs the difference and passes the container's 60000/1001 on
// to the outputs.
TEST_F(SetupTest, InterlacedInputGetsTheFrameRateNotice) {
    const std::string input =
        fixtures::SharedMedia("mpegts_h264-1080i_ac3_1s_ffmpeg-muxed_filetype.mts");
    if (input.empty())
        GTEST_SKIP() << "sample media absent";
    ASSERT_TRUE(job_.OpenInputFile(input)) << job_.LastError();
    EXPECT_TRUE(LogLines::Get().Has("Seems stream 0 codec frame rate differs from container frame "
                                    "rate: 29.97 (30000/1001) -> 59.94 (60000/1001)"));
    // The output takes the container's rate.
    EXPECT_EQ(av_cmp_q(job_.Pending.frameRate, AVRational{60000, 1001}), 0);

    // Reset and a cleared log make sure the VCD check sees only its own lines. The VCD input must
    // give no such notice.
    job_.Reset();
    LogLines::Get().Clear();
    OpenIn(fixtures::Fixture::VcdPalDat);
    EXPECT_FALSE(LogLines::Get().HasPart("codec frame rate differs"));
}

} // namespace

namespace {

// An unknown subtitle encoder fails the output open in the subtitle constructor, and no file is
// left.
TEST_F(SetupTest, AnUnknownSubtitleEncoderFailsTheSubtitleStream) {
    OpenIn(fixtures::Fixture::MkvTwoAudioSubs);
    Opt("scodec", "nosub");
    const std::string output = Out("subs.mkv");
    EXPECT_EQ(job_.OpenOutputFile(output), -1);
    EXPECT_EQ(job_.LastError(), "new_subtitle_stream fail: Unknown encoder 'nosub'");
    EXPECT_FALSE(std::filesystem::exists(output));
}

} // namespace
