// The default conversion: output format from the file name, its default codecs, one stream per
// kind the input has, durations kept.

#include "job_test_support.h"

#include <cmath>

namespace {

// Converts the VCD fixture with no options to each listed extension, then checks the written
// file's demuxer, default codecs, stream counts and duration against the input. Each row gives the
// demuxer name as read back and the expected codec for each kind. Audio-only formats have an empty
// video codec. After Start(false) returns, the job must be finished, must have sent exactly one
// notice, and must have no encoder or decoder left open. Further tests cover an MP4 input written
// to MPEG, an audio-only input, and the progress reports of a run.
struct FormatCase {
    const char* extension;
    const char* format;     // demuxer name of the written file
    const char* videoCodec; // "" when the output has no video
    const char* audioCodec;
};

const FormatCase kCases[] = {
    {"avi", "avi", "mpeg4", "mp3"},
    {"mp4", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac"},
    {"mkv", "matroska,webm", "h264", "vorbis"},
    {"mpg", "mpeg", "mpeg1video", "mp2"},
    {"flv", "flv", "flv1", "mp3"},
    {"wmv", "asf", "msmpeg4v3", "wmav2"},
    {"mov", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac"},
    {"mp3", "mp3", "", "mp3"},
    {"wav", "wav", "", "pcm_s16le"},
};

// Each row runs as its own test, named by its extension.
class DefaultConversion : public JobTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(DefaultConversion, DatConvertsWithTheFormatsDefaultCodecs) {
    const FormatCase& c = GetParam();
    const std::string input = fixtures::Path(fixtures::Fixture::VcdPalDat);
    const std::string output = Out(std::string("out.") + c.extension);
    const fixtures::MediaSummary in = fixtures::Summarize(input);
    ASSERT_TRUE(in.opened) << in.error;

    TCustomFFmpeg job(20);
    job.Reset();
    // NoticeCounter counts the job's notices from the time it is attached, and a clean run sends
    // exactly one.
    NoticeCounter notices;
    notices.Attach(job);
    ASSERT_TRUE(job.OpenInputFile(input)) << job.LastError();
    ASSERT_EQ(job.OpenOutputFile(output), 1) << job.LastError();
    EXPECT_EQ(job.Start(false), nullptr);

    EXPECT_TRUE(job.Finished());
    EXPECT_FALSE(job.ExceptionRaised()) << job.ExceptionMessage();
    EXPECT_EQ(notices.Count(), 1);
    // After the run ends, no encoder or decoder stays open.
    EXPECT_EQ(job.OpenEncoderCount(), 0);
    EXPECT_EQ(job.OpenDecoderCount(), 0);

    const fixtures::MediaSummary out = fixtures::Summarize(output);
    ASSERT_TRUE(out.opened) << out.error;
    EXPECT_EQ(out.format, c.format);
    // An empty videoCodec means the format gets no video stream, and the codec and size checks are
    // skipped.
    const bool wantVideo = c.videoCodec[0] != '\0';
    ASSERT_EQ(out.count("video"), wantVideo ? 1 : 0);
    ASSERT_EQ(out.count("audio"), 1);
    EXPECT_EQ(out.count("subtitle"), 0);
    if (wantVideo) {
        EXPECT_EQ(out.first("video")->codec, c.videoCodec);
        EXPECT_EQ(out.first("video")->width, 352);
        EXPECT_EQ(out.first("video")->height, 288);
    }
    EXPECT_EQ(out.first("audio")->codec, c.audioCodec);
    EXPECT_EQ(out.first("audio")->channels, 2);
    EXPECT_NEAR(out.durationSec, in.durationSec, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Formats, DefaultConversion, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.extension); });

TEST_F(JobTest, Mp4InputToMpgKeepsFrameCountAndResamplesAudio) {
    // H.264/AAC in, MPEG-1/MP2 out: the audio goes through the resampler to MP2's format, and
    // every picture is written once at the same rate.
    const std::string input = fixtures::Path(fixtures::Fixture::Mp4H264Aac);
    const std::string output = Out("from_mp4.mpg");
    TCustomFFmpeg job(20);
    job.Reset();
    ASSERT_TRUE(job.OpenInputFile(input)) << job.LastError();
    ASSERT_EQ(job.OpenOutputFile(output), 1) << job.LastError();
    job.Start(false);
    ASSERT_TRUE(job.Finished()) << job.ExceptionMessage();
    // DupFrames and DropFrames both at zero means each input picture was written exactly once,
    // which the equal decoded counts confirm.
    EXPECT_EQ(job.DupFrames(), 0);
    EXPECT_EQ(job.DropFrames(), 0);
    const long long inFrames = fixtures::CountDecoded(input, "video");
    EXPECT_EQ(fixtures::CountDecoded(output, "video"), inFrames);
    const fixtures::MediaSummary out = fixtures::Summarize(output);
    ASSERT_TRUE(out.opened);
    ASSERT_NE(out.first("audio"), nullptr);
    EXPECT_EQ(out.first("audio")->codec, "mp2");
    EXPECT_NEAR(out.durationSec, fixtures::Summarize(input).durationSec, 0.1);
}

TEST_F(JobTest, AudioOnlyInputGivesAudioOnlyOutput) {
    const std::string input = fixtures::Path(fixtures::Fixture::WavAudio);
    const std::string output = Out("tone.mpg");
    TCustomFFmpeg job(20);
    job.Reset();
    ASSERT_TRUE(job.OpenInputFile(input)) << job.LastError();
    ASSERT_EQ(job.OpenOutputFile(output), 1) << job.LastError();
    job.Start(false);
    ASSERT_TRUE(job.Finished()) << job.ExceptionMessage();
    const fixtures::MediaSummary out = fixtures::Summarize(output);
    ASSERT_TRUE(out.opened);
    EXPECT_EQ(out.count("video"), 0);
    ASSERT_EQ(out.count("audio"), 1);
    // 48 kHz is one of MP2's rates: kept.
    EXPECT_EQ(out.first("audio")->sampleRate, 48000);
    EXPECT_NEAR(out.durationSec, 2.0, 0.1);
}

TEST_F(JobTest, ProgressGrowsToTheOutputDurationAndTheLastReportHasNoFile) {
    const std::string input = fixtures::Path(fixtures::Fixture::VcdPalDat);
    TCustomFFmpeg job(20);
    job.Reset();
    ASSERT_TRUE(job.OpenInputFile(input));
    ASSERT_EQ(job.OpenOutputFile(Out("p.avi")), 1);
    // An interval of 0 gives a report at every progress step, so at least two reports arrive.
    job.ProgressInterval = 0;
    std::vector<TJobProgress> reports;
    job.OnProgress = [&](TCustomFFmpeg*, const TJobProgress& p) { reports.push_back(p); };
    job.Start(false);
    ASSERT_TRUE(job.Finished());
    ASSERT_GE(reports.size(), 2u);
    // CurrentDuration never goes down from one report to the next.
    for (size_t i = 1; i < reports.size(); ++i)
        EXPECT_GE(reports[i].CurrentDuration, reports[i - 1].CurrentDuration);
    const TJobProgress& last = reports.back();
    // The last report has FileIndex -1 and the first has 0. The last one carries the job's total
    // duration and a current duration near the input's length.
    EXPECT_EQ(last.FileIndex, -1);
    EXPECT_EQ(reports.front().FileIndex, 0);
    EXPECT_EQ(last.TotalDuration, job.TotalDuration());
    EXPECT_NEAR(static_cast<double>(last.CurrentDuration) / 1e6,
                fixtures::Summarize(input).durationSec, 0.1);
    EXPECT_GE(last.FrameNumber, 74);
    // The final report still carries a size and a bit rate.
    EXPECT_GT(last.TotalSize, 0);
    EXPECT_GT(last.BitRate, 0.0f);
}

} // namespace
