// The packet loop end to end: progress reports, stream copy, the video statistics file, and an
// encoder outside libavcodec fed by the audio path.

#include "path_test_support.h"

#include <fstream>
#include <sstream>

using namespace pathtest;
using fixtures::Fixture;

// Every report carries FileIndex 0 except the last, which carries -1 to mark the end.
// CurrentDuration never decreases and is in microseconds, so dividing by 1e6 gives seconds to
// compare with the output file.
TEST_F(JobTest, ProgressGrowsToTheOutputDurationAndEndsWithFileIndexMinusOne) {
    TCustomFFmpeg job(20);
    job.ProgressInterval = 0; // a report after every packet
    std::vector<TJobProgress> reports;
    job.OnProgress = [&](TCustomFFmpeg*, const TJobProgress& p) { reports.push_back(p); };
    const std::string output = Out("progress.mpg");
    RunJob(job, {}, fixtures::Path(Fixture::VcdPalDat), {}, output);

    ASSERT_GT(reports.size(), 10u);
    int64_t previous = 0;
    for (size_t i = 0; i < reports.size(); ++i) {
        // Nothing is told before the first picture was written.
        EXPECT_GE(reports[i].FrameNumber, 1) << "report " << i;
        EXPECT_GE(reports[i].CurrentDuration, previous) << "report " << i;
        previous = reports[i].CurrentDuration;
        EXPECT_EQ(reports[i].FileIndex, i + 1 == reports.size() ? -1 : 0) << "report " << i;
    }
    const fixtures::MediaSummary out = fixtures::Summarize(output);
    ASSERT_TRUE(out.opened);
    EXPECT_NEAR(reports.back().CurrentDuration / 1e6, out.durationSec, 0.15);
    // The last report's picture count must equal the pictures a decoder finds in the output.
    EXPECT_EQ(reports.back().FrameNumber, fixtures::CountDecoded(output, "video"));
    EXPECT_GT(reports.back().TotalSize, 0);
    EXPECT_GT(reports.back().BitRate, 0);
}

// With psnr and qphist on, only the closing status lines (those containing " L") are checked. Each
// must hold a PSNR part and the histogram. vframes 20 keeps the run short.
TEST_F(JobTest, StatusLineShowsQuantiserHistogramAndPsnrWhenAsked) {
    TLogCapture log;
    TCustomFFmpeg job(20);
    RunJob(job, {}, fixtures::Path(Fixture::VcdPalDat),
           {{"vcodec", "mpeg4"}, {"psnr", "1"}, {"qphist", "1"}, {"vframes", "20"}},
           Out("psnr.avi"));
    bool found = false;
    for (const std::string& line : log.Lines()) {
        if (line.rfind("frame=", 0) != 0 || line.find(" L") == std::string::npos)
            continue;
        found = true;
        EXPECT_NE(line.find("PSNR=Y:"), std::string::npos) << line;
        EXPECT_NE(line.find("*:"), std::string::npos) << line;
        // 32 hexadecimal digits follow the "L" of the last report.
        const size_t at = line.find('L');
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(line.substr(at + 1, 32).find_first_not_of("0123456789ABCDEF"), std::string::npos)
            << line;
    }
    EXPECT_TRUE(found);
}

// Both streams are copied, so the codecs and the decoded picture and sample counts must match the
// input, and so must the duration to within 0.1 s.
TEST_F(JobTest, StreamCopyKeepsEveryPictureAndTheCodecs) {
    TCustomFFmpeg job(20);
    const std::string input = fixtures::Path(Fixture::VcdPalDat);
    const std::string output = Out("copy.mpg");
    RunJob(job, {}, input, {{"vcodec", "copy"}, {"acodec", "copy"}}, output);
    EXPECT_TRUE(job.Finished());
    const fixtures::MediaSummary in = fixtures::Summarize(input);
    const fixtures::MediaSummary out = fixtures::Summarize(output);
    ASSERT_TRUE(out.opened) << out.error;
    ASSERT_EQ(out.count("video"), 1);
    ASSERT_EQ(out.count("audio"), 1);
    EXPECT_EQ(out.first("video")->codec, "mpeg1video");
    EXPECT_EQ(out.first("audio")->codec, "mp2");
    EXPECT_EQ(fixtures::CountDecoded(output, "video"), fixtures::CountDecoded(input, "video"));
    EXPECT_EQ(fixtures::CountDecoded(output, "audio"), fixtures::CountDecoded(input, "audio"));
    EXPECT_NEAR(out.durationSec, in.durationSec, 0.1);
    // Nothing was encoded: the bytes counted are the packets as read.
    EXPECT_GT(job.VideoSize(), 0);
    EXPECT_GT(job.AudioSize(), 0);
}

TEST_F(JobTest, StreamCopyStartsAtAKeyFrameUnlessCopyinkf) {
    // Cutting the copy with a start time after the input was opened leaves the pictures up to
    // the next key frame out; copyinkf keeps them.
    const std::string input = fixtures::Path(Fixture::Ntsc2997Avi);
    long long counts[2] = {};
    for (int inkf = 0; inkf < 2; ++inkf) {
        TCustomFFmpeg job(20);
        const std::string output = Out("cut" + std::to_string(inkf) + ".avi");
        // The run happens once without copyinkf and once with it. Each run gets its own job and
        // output file, and both use the same start time.
        RunJob(job, {}, input,
               {{"ss", "0.1"}, {"vcodec", "copy"}, {"an", "1"}, {"copyinkf", std::to_string(inkf)}},
               output);
        counts[inkf] = fixtures::CountDecoded(output, "video");
    }
    // 15-picture groups at 29.97 fps: the first key frame after 0.1 s is picture 15.
    EXPECT_EQ(counts[0], 120 - 15);
    EXPECT_GT(counts[1], counts[0]);
}

// Limiting the run to 10 encoded pictures must give exactly 10 lines. Each line holds the frame,
// f_size, avg_br and type fields.
TEST_F(JobTest, VstatsFileHasOneLinePerEncodedPicture) {
    TCustomFFmpeg job(20);
    const std::string stats = Out("vstats.log");
    RunJob(job, {}, fixtures::Path(Fixture::VcdPalDat),
           {{"vcodec", "mpeg4"}, {"vframes", "10"}, {"vstats_file", stats}}, Out("v.avi"));
    std::ifstream in(stats);
    ASSERT_TRUE(in.good());
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        EXPECT_EQ(line.rfind("frame= ", 0), 0u) << line;
        EXPECT_NE(line.find(" f_size= "), std::string::npos) << line;
        EXPECT_NE(line.find(" avg_br= "), std::string::npos) << line;
        EXPECT_NE(line.find("type= "), std::string::npos) << line;
    }
    EXPECT_EQ(lines, 10);
}

TEST_F(JobTest, AmrOutputOfTheDatIsAValidAmrNbFile) {
    TCustomFFmpeg job(20);
    const std::string input = fixtures::Path(Fixture::VcdPalDat);
    const std::string output = Out("voice.amr");
    // The DAT's audio is resampled to 8000 Hz mono and fed to an encoder outside libavcodec at
    // 7400 bit/s.
    RunJob(job, {}, input,
           {{"acodec", "libopencore_amrnb"}, {"ar", "8000"}, {"ac", "1"}, {"ab", "7400"}}, output);
    EXPECT_TRUE(job.Finished());
    const fixtures::MediaSummary out = fixtures::Summarize(output);
    ASSERT_TRUE(out.opened) << out.error;
    EXPECT_EQ(out.format, "amr");
    ASSERT_EQ(out.count("audio"), 1);
    EXPECT_EQ(out.first("audio")->codec, "amr_nb");
    EXPECT_EQ(out.first("audio")->sampleRate, 8000);
    EXPECT_EQ(out.first("audio")->channels, 1);
    const TSamples samples = DecodeAudio(output);
    ASSERT_TRUE(samples.ok);
    const fixtures::MediaSummary in = fixtures::Summarize(input);
    // The decoded sample count divided by the rate must give the input's duration.
    EXPECT_NEAR(samples.Frames() / 8000.0, in.durationSec, 0.1);
    // 7400 bit/s: 19 bytes of speech plus the frame header per 20 ms.
    std::ifstream file(output, std::ios::binary | std::ios::ate);
    // 20 bytes per 160 samples: for example, 24000 samples make 150 frames, or 3000 bytes. The
    // 40-byte margin leaves room for the file header.
    EXPECT_NEAR(static_cast<double>(file.tellg()), 20.0 * samples.Frames() / 160, 40);
}

TEST_F(JobTest, RealTimeReadingTakesAsLongAsTheMedia) {
    TCustomFFmpeg job(20);
    const auto begin = std::chrono::steady_clock::now();
    // With re set before the input, reading is paced at media speed, so a 1 s cut takes about one
    // second. The bounds allow for start-up and scheduling.
    RunJob(job, {{"re", "1"}}, fixtures::Path(Fixture::VcdPalDat), {{"t", "1"}}, Out("live.mpg"));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_GT(seconds, 0.85);
    EXPECT_LT(seconds, 2.5);
}
