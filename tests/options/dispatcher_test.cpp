/*
 * Tests SetOption, which applies one command-line style option by name to a TOptionState and, for
 * some options, to the job as well (duration, targets, added streams). The parameterised table
 * pairs, for each option, a value it accepts with one it refuses and the exact FFmpegException
 * text; the other tests check where accepted values land, which options only log, and the limits
 * on maps. Each test starts from a fresh state and job and a cleared log, which Logged and
 * LoggedLines read back.
 */
#include "option_dispatcher.h"

#include "ffmpeg_exception.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

// Comma-separated coefficients counting up from 16, so Values(3) is "16,17,18". A matrix takes 64
// of them: 63 fail at coeff 63, an empty string at coeff 0, while 65 are accepted.
std::string Values(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? "," : "") + std::to_string(16 + i);
    return text;
}

// The message of the exception the option raises; "" when it raises nothing.
std::string Raised(TOptionState& s, TFakeOptionJob& job, const std::string& name,
                   const std::string& value) {
    // Only FFmpegException is caught; any other exception escapes and fails the test.
    try {
        SetOption(s, job, name, value);
    } catch (const FFmpegException& e) {
        return e.what();
    }
    return {};
}

// message is compared whole, so each row pins the exact wording.
struct TValidationRow {
    const char* name;
    std::string good; // accepted
    std::string bad;  // refused with `message`
    std::string message;
};

class OptionValidation : public ::testing::TestWithParam<TValidationRow> {};

// The good value runs against a state with one output and a 320x240 frame, which the crop and
// new-stream rows need; the bad value runs against a fresh state with no output, so the new-stream
// options fail there for want of one.
TEST_P(OptionValidation, AcceptsTheGoodValueAndRefusesTheBadOneWithItsMessage) {
    const TValidationRow& row = GetParam();
    TOptionState s;
    TFakeOptionJob job(s);
    job.outputCount = 1;
    s.frameWidth = 320;
    s.frameHeight = 240;
    // Rows with an empty good value skip the accept check; newvideo is accepted with an empty
    // value and is still checked.
    if (!row.good.empty() || std::string(row.name) == "newvideo") {
        EXPECT_EQ(Raised(s, job, row.name, row.good), "") << row.name << "=" << row.good;
    }
    TOptionState fresh;
    TFakeOptionJob noOutput(fresh);
    fresh.frameWidth = 320;
    fresh.frameHeight = 240;
    EXPECT_EQ(Raised(fresh, noOutput, row.name, row.bad), row.message)
        << row.name << "=" << row.bad;
}

// Several rows pin bounds: qscale accepts 255 and 0.5 but refuses 0 and 255.5; pass accepts only 1
// or 2; stream indices run 0 to 19 against MAX_STREAMS(20), and a negative index gets the same
// message; a tag needs exactly 4 characters, so a trailing space fails; a crop equal to the
// frame's height or width is refused while 318 of 320 is accepted; "1OO" with letter O is not an
// integer.
const TValidationRow kRows[] = {
    {"r", "30000/1001", "abc", "Incorrect frame rate"},
    {"r", "25", "-25", "Incorrect frame rate"},
    {"s", "352x288", "big", "Incorrect frame size"},
    {"qscale", "255", "0", "qscale must be > 0.0 and <= 255"},
    {"qscale", "0.5", "255.5", "qscale must be > 0.0 and <= 255"},
    {"pass", "2", "3", "pass number can be only 1 or 2"},
    {"pass", "1", "0", "pass number can be only 1 or 2"},
    {"padtop", "", "8", "Please use vfilters=pad"},
    {"padcolor", "", "000000", "Please use vfilters=pad"},
    {"threads", "", "2", "TODO: option - threads"},
    {"metadata", "title=A=B", "title", "Missing ="},
    {"itsscale", "19:1.0", "25:1.0", "stream index over MAX_STREAMS(20)"},
    {"itsscale", "0:2", "-1:1.0", "stream index over MAX_STREAMS(20)"},
    {"intra_matrix", Values(64), Values(63),
     "Syntax error in matrix \"" + Values(63) + "\" at coeff 63"},
    {"inter_matrix", Values(65), "", "Syntax error in matrix \"\" at coeff 0"},
    {"t", "00:01:30.5", "abc", "Invalid duration specification for t: abc"},
    {"ss", "90", "1:xx", "Invalid duration specification for ss: 1:xx"},
    {"itsoffset", "-2.5", "later", "Invalid duration specification for itsoffset: later"},
    {"timestamp", "now", "yesterday", "Invalid date specification for timestamp: yesterday"},
    {"vtag", "DIVX", "DIV", "video tag parameter must be 4 chars"},
    {"atag", "mp4a", "mp4a ", "audio tag parameter must be 4 chars"},
    {"stag", "text", "", "subtitle tag parameter must be 4 chars"},
    {"streamid", "0:33", "033",
     "Invalid value \"033\" for option \"streamid\", required syntax is \"index:value\""},
    {"streamid", "19:1", ":1",
     "Invalid value \":1\" for option \"streamid\", required syntax is \"index:value\""},
    {"streamid", "1:1", "20:1", "stream index over MAX_STREAMS(20)"},
    {"aspect", "16:9", "4:0", "Incorrect aspect ratio specification."},
    {"aspect", "1.7777", "0", "Incorrect aspect ratio specification."},
    {"pix_fmt", "yuv420p", "yuv999p", "Unknown pixel format requested: yuv999p"},
    {"croptop", "10", "240",
     "Vertical crop dimensions are outside the range of the original image.\nRemember to crop "
     "first and scale second."},
    {"cropright", "318", "320",
     "Horizontal crop dimensions are outside the range of the original image.\nRemember to crop "
     "first and scale second."},
    {"vbsf", "h264_mp4toannexb", "no_such_bsf", "Unknown bitstream filter no_such_bsf"},
    {"absf", "aac_adtstoasc=x", "nope=x", "Unknown bitstream filter nope"},
    {"vhook", "hook.so -x", "bad.so", "Failed to add video hook function: bad.so"},
    {"newvideo", "", "", "At least one output file must be specified"},
    {"newaudio", "", "x", "At least one output file must be specified"},
    {"newsubtitle", "", "", "At least one output file must be specified"},
    {"vframes", "100", "1OO", "'1OO' is not a valid integer value"},
    {"fs", "4294967296000", "4G", "'4G' is not a valid integer value"},
    {"aq", "1.5", "1,5", "'1,5' is not a valid floating point value"},
    {"muxdelay", "0.7", "", "'' is not a valid floating point value"},
    {"loglevel", "info", "loud", "'loud' is not a valid integer value"},
};

INSTANTIATE_TEST_SUITE_P(Table, OptionValidation, ::testing::ValuesIn(kRows));

// The captured log is global, so it is cleared before each test.
class Dispatcher : public ::testing::Test {
protected:
    void SetUp() override { ClearLog(); }
    TOptionState s;
    TFakeOptionJob job{s};
};

// Reset covers the generic option store as well as the plain fields, so remembered options are
// dropped and the codec option contexts are back at their defaults.
TEST_F(Dispatcher, ResetGivesTheDefaultsBack) {
    SetOption(s, job, "ar", "22050");
    SetOption(s, job, "vcodec", "mpeg4");
    SetOption(s, job, "t", "30");
    SetOption(s, job, "g", "30");
    s.Reset();
    EXPECT_EQ(s.audioSampleRate, 44100);
    EXPECT_EQ(s.audioChannels, 2);
    EXPECT_EQ(s.video.codecName, "");
    EXPECT_EQ(s.recordingTimeUs, INT64_MAX);
    EXPECT_EQ(s.maxVideoFrames, 2147483647);
    EXPECT_EQ(s.audioVolume, 256);
    EXPECT_EQ(s.topFieldFirst, -1);
    EXPECT_EQ(s.intraDcPrecision, 8);
    EXPECT_EQ(s.loopOutput, -1);
    EXPECT_EQ(s.videoSyncMethod, -1);
    EXPECT_FLOAT_EQ(s.audioQuality, -99999);
    EXPECT_FLOAT_EQ(s.muxPreloadSec, 0.5f);
    EXPECT_FLOAT_EQ(s.muxMaxDelaySec, 0.7f);
    EXPECT_FLOAT_EQ(s.audioDriftThresholdSec, 0.1f);
    EXPECT_FLOAT_EQ(s.dtsDeltaThresholdSec, 10);
    EXPECT_EQ(s.jobLogLevel, 1);
    EXPECT_EQ(s.pixelFormat, AV_PIX_FMT_NONE);
    EXPECT_EQ(s.frameRate.num, 0);
    EXPECT_EQ(s.generic.ScalerFlags(), 4);
    EXPECT_TRUE(s.generic.Remembered().empty());
    EXPECT_EQ(s.generic.CodecOptions(AVMEDIA_TYPE_VIDEO)->gop_size, 12)
        << "a fresh video option context has the library's default GOP";
}

// Each value is parsed into its field: "cif" is the named size 352x288, "1:30" is 90 s in
// microseconds, the timestamp's 1.6 s is stored as 2 whole seconds, "3:77" sets the id of stream
// 3, and metadata splits at the first '=' only.
TEST_F(Dispatcher, ValuesLandInThePendingState) {
    SetOption(s, job, "r", "30000/1001");
    SetOption(s, job, "s", "cif");
    SetOption(s, job, "aspect", "16:9");
    SetOption(s, job, "qscale", "255");
    SetOption(s, job, "vtag", "DIVX");
    SetOption(s, job, "streamid", "3:77");
    SetOption(s, job, "itsscale", "2:0.5");
    SetOption(s, job, "metadata", "title=a=b");
    SetOption(s, job, "timestamp", "1970-01-01 00:00:01.6Z");
    SetOption(s, job, "ss", "1:30");
    SetOption(s, job, "intra_matrix", Values(64));
    SetOption(s, job, "vol", "512");
    SetOption(s, job, "absf", "aac_adtstoasc");
    EXPECT_EQ(s.frameRate.num, 30000);
    EXPECT_EQ(s.frameRate.den, 1001);
    EXPECT_EQ(s.frameWidth, 352);
    EXPECT_EQ(s.frameHeight, 288);
    EXPECT_NEAR(s.aspectRatio, 16.0 / 9.0, 1e-9);
    EXPECT_FLOAT_EQ(s.qscale, 255);
    EXPECT_EQ(s.video.codecTag, 0x58564944u); // "DIVX", first character lowest
    EXPECT_EQ(s.streamIds[3], 77);
    EXPECT_DOUBLE_EQ(s.nextInputTsScale[2], 0.5);
    ASSERT_EQ(s.metadata.size(), 1u);
    EXPECT_EQ(s.metadata[0].first, "title");
    EXPECT_EQ(s.metadata[0].second, "a=b");
    EXPECT_EQ(s.recordingTimestampSec, 2);
    EXPECT_EQ(s.startTimeUs, 90000000);
    ASSERT_TRUE(s.intraMatrix.has_value());
    // Values(64) runs from 16 to 79, so the first and last entries show the whole list was read in
    // order.
    EXPECT_EQ((*s.intraMatrix)[0], 16);
    EXPECT_EQ((*s.intraMatrix)[63], 79);
    EXPECT_EQ(s.audioVolume, 512);
    EXPECT_EQ(s.audio.bitstreamFilters, std::vector<std::string>{"aac_adtstoasc"});
}

// t also sets the job's totalDurationUs, both in microseconds: 30 s gives 30000000.
TEST_F(Dispatcher, RecordingTimeIsAlsoTheJobsDuration) {
    SetOption(s, job, "t", "30");
    EXPECT_EQ(s.recordingTimeUs, 30000000);
    EXPECT_EQ(job.totalDurationUs, 30000000);
}

// The low-rate warning depends on the value, not on the option: 800 and 64 warn, 800000 does not,
// and the value is kept either way. b stores the video rate and ab the audio one, both under the
// name "b".
TEST_F(Dispatcher, LowBitrateWarnsAndStillSetsIt) {
    const std::string warning =
        "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s";
    SetOption(s, job, "b", "800000");
    EXPECT_FALSE(Logged(warning, llWarning));
    EXPECT_EQ(s.generic.GetInt(AVMEDIA_TYPE_VIDEO, "b"), 800000);
    SetOption(s, job, "b", "800");
    EXPECT_TRUE(Logged(warning, llWarning));
    EXPECT_EQ(s.generic.GetInt(AVMEDIA_TYPE_VIDEO, "b"), 800);
    ClearLog();
    SetOption(s, job, "ab", "64");
    EXPECT_TRUE(Logged(warning, llWarning));
    EXPECT_EQ(s.generic.GetInt(AVMEDIA_TYPE_AUDIO, "b"), 64);
    EXPECT_EQ(s.generic.GetInt(AVMEDIA_TYPE_VIDEO, "b"), 800) << "ab leaves the video rate alone";
}

// A crop of 0 or less changes nothing and logs nothing; a positive crop shrinks the frame by that
// much, 240 - 16 = 224 and 320 - 8 = 312, and logs the deprecation warning.
TEST_F(Dispatcher, CropReducesTheFrameAndNonPositiveCropsDoNothing) {
    s.frameWidth = 320;
    s.frameHeight = 240;
    SetOption(s, job, "croptop", "0");
    SetOption(s, job, "croptop", "-1");
    EXPECT_EQ(s.frameHeight, 240);
    EXPECT_EQ(s.cropTop, 0);
    EXPECT_TRUE(LoggedLines().empty());
    SetOption(s, job, "croptop", "16");
    SetOption(s, job, "cropleft", "8");
    EXPECT_EQ(s.frameHeight, 224);
    EXPECT_EQ(s.cropTop, 16);
    EXPECT_EQ(s.frameWidth, 312);
    EXPECT_TRUE(Logged("CropXXX is deprecated in favor of the crop avfilter", llWarning));
}

TEST_F(Dispatcher, AudioRateAndChannelsIgnoreNonPositiveValues) {
    SetOption(s, job, "ar", "0");
    SetOption(s, job, "ac", "-1");
    EXPECT_EQ(s.audioSampleRate, 44100);
    EXPECT_EQ(s.audioChannels, 2);
    SetOption(s, job, "ar", "22050");
    SetOption(s, job, "ac", "1");
    EXPECT_EQ(s.audioSampleRate, 22050);
    EXPECT_EQ(s.audioChannels, 1);
}

// Boolean options treat any value but "0" as on, including an empty one and "no"; flag options
// such as copyts and xerror switch on whatever the value is.
TEST_F(Dispatcher, BooleansAreOnUnlessZeroAndFlagsIgnoreTheirValue) {
    SetOption(s, job, "an", "");
    EXPECT_TRUE(s.audio.disabled);
    SetOption(s, job, "an", "0");
    EXPECT_FALSE(s.audio.disabled);
    SetOption(s, job, "vn", "no");
    EXPECT_TRUE(s.video.disabled);
    SetOption(s, job, "copyts", "0");
    EXPECT_TRUE(s.copyTimestamps);
    SetOption(s, job, "xerror", "0");
    EXPECT_TRUE(s.exitOnError);
}

// copy sets streamCopy without replacing the stored codec name; a later real name replaces it and
// clears streamCopy.
TEST_F(Dispatcher, CodecCopyKeepsTheNameAndALaterNameWins) {
    SetOption(s, job, "vcodec", "mpeg4");
    SetOption(s, job, "vcodec", "copy");
    EXPECT_EQ(s.video.codecName, "mpeg4");
    EXPECT_TRUE(s.video.streamCopy);
    SetOption(s, job, "vcodec", "libx264");
    EXPECT_EQ(s.video.codecName, "libx264");
    EXPECT_FALSE(s.video.streamCopy);
}

// pgmyuv is stored as image2 with pgmyuvCompat set and an info notice; any other format name is
// stored as given.
TEST_F(Dispatcher, FormatPgmyuvBecomesImage2WithANotice) {
    SetOption(s, job, "f", "pgmyuv");
    EXPECT_EQ(s.formatName, "image2");
    EXPECT_TRUE(s.pgmyuvCompat);
    EXPECT_TRUE(Logged("pgmyuv format is deprecated, use image2", llInfo));
    SetOption(s, job, "f", "avi");
    EXPECT_EQ(s.formatName, "avi");
}

// A map is file and stream with an optional sync file and stream, separated by '.' or ':'; numbers
// are read with their base prefix, so 0x10 is 16 and the leading 0 of 010 makes it octal 8.
// Without a sync part the sync pair is the mapped pair itself; map_meta_data reads the output file
// first.
TEST_F(Dispatcher, StreamMapsReadNumbersInAnyBase) {
    SetOption(s, job, "map", "0.1");
    SetOption(s, job, "map", "1:0x10:0.010");
    SetOption(s, job, "map_meta_data", "1:0");
    ASSERT_EQ(s.streamMaps.size(), 2u);
    EXPECT_EQ(s.streamMaps[0].fileIndex, 0);
    EXPECT_EQ(s.streamMaps[0].streamIndex, 1);
    EXPECT_EQ(s.streamMaps[0].syncFileIndex, 0);
    EXPECT_EQ(s.streamMaps[0].syncStreamIndex, 1);
    EXPECT_EQ(s.streamMaps[1].fileIndex, 1);
    EXPECT_EQ(s.streamMaps[1].streamIndex, 16);
    EXPECT_EQ(s.streamMaps[1].syncFileIndex, 0);
    EXPECT_EQ(s.streamMaps[1].syncStreamIndex, 8);
    ASSERT_EQ(s.metaDataMaps.size(), 1u);
    EXPECT_EQ(s.metaDataMaps[0].outFileIndex, 1);
    EXPECT_EQ(s.metaDataMaps[0].inFileIndex, 0);
}

// Stream maps stop at 20 whatever the job allows, while meta-data maps stop at the job's maxFiles,
// here 1, so the second one fails.
TEST_F(Dispatcher, MapsStopAtTheJobsCapacity) {
    job.maxFiles = 1;
    for (int i = 0; i < 20; ++i)
        SetOption(s, job, "map", "0.0");
    EXPECT_EQ(Raised(s, job, "map", "0.0"), "Too many stream maps (at most 20)");
    SetOption(s, job, "map_meta_data", "0:0");
    EXPECT_EQ(Raised(s, job, "map_meta_data", "0:0"), "Too many meta-data maps (at most 1)");
}

// These options only log at info level; timelimit logs a warning instead.
TEST_F(Dispatcher, OptionsWithoutEffectOnlySaySo) {
    SetOption(s, job, "y", "");
    SetOption(s, job, "benchmark", "1");
    EXPECT_TRUE(Logged("Do nothing: option - y", llInfo));
    EXPECT_TRUE(Logged("Do nothing: option - benchmark", llInfo));
    SetOption(s, job, "timelimit", "10");
    EXPECT_TRUE(Logged("Warning: -timelimit not implemented on Windows", llWarning));
}

// A norm prefix before the dash (pal, film) becomes the middle field of the target passed to the
// job, and without one the middle field is auto; in these rows the last field is ntsc each time.
TEST_F(Dispatcher, TargetSplitsItsNormPrefix) {
    SetOption(s, job, "target", "pal-vcd");
    SetOption(s, job, "target", "film-dvd");
    SetOption(s, job, "target", "svcd");
    EXPECT_EQ(job.targets,
              (std::vector<std::string>{"vcd|pal|ntsc", "dvd|film|ntsc", "svcd|auto|ntsc"}));
}

// New-stream options need an output, which outputCount provides; newvideo's own value is ignored
// and the added stream starts with the pending codec name.
TEST_F(Dispatcher, NewStreamKeysAddToTheLastOutput) {
    job.outputCount = 1;
    SetOption(s, job, "vcodec", "mpeg4");
    SetOption(s, job, "newvideo", "ignored");
    SetOption(s, job, "acodec", "mp2");
    SetOption(s, job, "newaudio", "");
    EXPECT_EQ(job.videoStreams.size(), 1u);
    EXPECT_EQ(job.videoStreams[0].rfind("mpeg4", 0), 0u);
    EXPECT_EQ(job.audioStreams, std::vector<std::string>{"mp2"});
}

// "list" writes the table of formats to the log and leaves the field unset; a real name then sets
// it.
TEST_F(Dispatcher, FormatListsGoToTheLog) {
    SetOption(s, job, "sample_fmt", "list");
    EXPECT_TRUE(LoggedContaining("name"));
    EXPECT_TRUE(LoggedContaining("s16"));
    EXPECT_EQ(s.sampleFormat, AV_SAMPLE_FMT_NONE);
    ClearLog();
    SetOption(s, job, "pix_fmt", "list");
    EXPECT_TRUE(LoggedContaining("yuv420p"));
    EXPECT_GT(LoggedLines().size(), 60u);
    SetOption(s, job, "sample_fmt", "fltp");
    EXPECT_EQ(s.sampleFormat, AV_SAMPLE_FMT_FLTP);
}

// An empty vstats value produces a path ending in vstats_ and six digits; vstats_file sets the
// name exactly as given.
TEST_F(Dispatcher, VstatsNamesAFileBesideTheProgramWithTheTime) {
    SetOption(s, job, "vstats", "");
    EXPECT_TRUE(std::regex_match(s.vstatsFileName, std::regex(".*/vstats_[0-9]{6}\\.log")))
        << s.vstatsFileName;
    SetOption(s, job, "vstats_file", "/tmp/x.log");
    EXPECT_EQ(s.vstatsFileName, "/tmp/x.log");
}

} // namespace
