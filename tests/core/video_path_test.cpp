// The video path: frame-rate sync, the frame limit, and an input whose size changes.

#include "path_test_support.h"
#include "str_format.h"

#include <fstream>
#include <iterator>

using namespace pathtest;
using fixtures::Fixture;

TEST_F(JobTest, NtscTo25FpsDropsAboutOneInSixAndTheReportSaysSo) {
    TLogCapture log;
    TCustomFFmpeg job(20);
    const std::string output = Out("pal.avi");
    RunJob(job, {}, fixtures::Path(Fixture::Ntsc2997Avi), {{"r", "25"}}, output);
    // 120 pictures over 4 s become 100.
    EXPECT_EQ(job.DupFrames(), 0);
    EXPECT_NEAR(job.DropFrames(), 20, 2);
    EXPECT_NEAR(static_cast<double>(fixtures::CountDecoded(output, "video")), 100, 2);
    EXPECT_TRUE(log.Contains(StrFormat(" dup=0 drop=%d", job.DropFrames())));
}

TEST_F(JobTest, VsyncZeroNeverDropsOrDuplicates) {
    TCustomFFmpeg job(20);
    const std::string output = Out("all.avi");
    RunJob(job, {}, fixtures::Path(Fixture::Ntsc2997Avi), {{"r", "25"}, {"vsync", "0"}}, output);
    EXPECT_EQ(job.DupFrames(), 0);
    EXPECT_EQ(job.DropFrames(), 0);
    EXPECT_EQ(fixtures::CountDecoded(output, "video"), 120);
}

TEST_F(JobTest, VframesWritesExactlyThatManyPicturesEvenWithDuplicatesPending) {
    struct Case {
        const char* rate; // 60 fps output duplicates every picture
        const char* name;
    } cases[] = {{"30000/1001", "same.avi"}, {"60", "double.avi"}};
    for (const Case& c : cases) {
        TCustomFFmpeg job(20);
        const std::string output = Out(c.name);
        RunJob(job, {}, fixtures::Path(Fixture::Ntsc2997Avi), {{"r", c.rate}, {"vframes", "100"}},
               output);
        EXPECT_EQ(fixtures::CountDecoded(output, "video"), 100) << c.rate;
    }
}

TEST_F(JobTest, InputSizeChangeKeepsTheConfiguredOutputSize) {
    const std::string input = fixtures::Path(Fixture::SizeChangeMpg);
    const fixtures::DecodedStream in = fixtures::Decode(input, "video");
    ASSERT_GE(in.sizes.size(), 2u);
    TLogCapture log;
    TCustomFFmpeg job(20);
    const std::string output = Out("fixed.avi");
    RunJob(job, {}, input, {{"croptop", "16"}, {"cropbottom", "16"}, {"s", "320x240"}}, output);
    const fixtures::DecodedStream out = fixtures::Decode(output, "video");
    ASSERT_TRUE(out.ok) << out.error;
    ASSERT_EQ(out.sizes.size(), 1u);
    EXPECT_EQ(out.sizes[0], std::make_pair(320, 240));
    EXPECT_EQ(out.frames, in.frames);
    EXPECT_TRUE(log.Contains(
        StrFormat("frame size changed to %dx%d", in.sizes[1].first, in.sizes[1].second)));
}

TEST_F(JobTest, EncodersOnThreadsOfTheirOwnWriteTheSameFile) {
    // MPEG-4 with B-frames (held back by the encoder) and MP3, each encoded on its own thread and
    // interleaved by the muxer; a crop makes the scaled picture the one that is queued. With one
    // codec thread the picture is scaled in one piece, with two in slices of a cropped view.
    const TOptions options = {{"bf", "2"}, {"croptop", "16"}, {"s", "320x240"}};
    for (const int codecThreads : {1, 2}) {
        SCOPED_TRACE(StrFormat("%d codec threads", codecThreads));
        std::string files[2];
        for (const bool ownThread : {false, true}) {
            TCustomFFmpeg job(20);
            job.SetEncoderThreads(ownThread);
            job.SetCodecThreads(AVMEDIA_TYPE_VIDEO, codecThreads);
            const std::string output = Out(StrFormat("%d_%d.avi", codecThreads, ownThread));
            RunJob(job, {}, fixtures::Path(Fixture::VcdPalDat), options, output);
            EXPECT_TRUE(job.Finished());
            const fixtures::DecodedStream d = fixtures::Decode(output, "video");
            ASSERT_TRUE(d.ok) << d.error;
            ASSERT_EQ(d.sizes.size(), 1u);
            EXPECT_EQ(d.sizes[0], std::make_pair(320, 240));
            std::ifstream in(output, std::ios::binary);
            files[ownThread].assign(std::istreambuf_iterator<char>(in), {});
        }
        ASSERT_GT(files[0].size(), 10000u);
        EXPECT_TRUE(files[0] == files[1]) << "the files differ";
    }
}
