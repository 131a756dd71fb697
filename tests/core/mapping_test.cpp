// Run start: which input stream feeds each output stream, stream maps and their messages, and
// the logged stream mapping.

#include "setup_test_support.h"

namespace {

using fixtures::Fixture;

// Stream 1 of the two-track fixture is the short audio track, stream 2 the longer one.
TEST_F(SetupTest, OneAudioOutputTakesTheTrackThatShowedMoreFrames) {
    // The fixture has four streams. The input summary gives each stream's own duration, so the
    // output can be matched against stream 2.
    OpenIn(Fixture::MkvTwoAudioSubs);
    const AVFormatContext* ic = job_.InputFormatContext(0);
    ASSERT_EQ(ic->nb_streams, 4u);
    const fixtures::MediaSummary in = fixtures::Summarize(fixtures::Path(Fixture::MkvTwoAudioSubs));
    // With video and subtitles off, the single audio output must choose between the two input
    // audio tracks.
    Opt("vn", "");
    Opt("sn", "");
    const std::string output = Out("one_audio.wav");
    ASSERT_EQ(job_.OpenOutputFile(output), 1) << job_.LastError();
    ASSERT_EQ(Run(), "");
    EXPECT_TRUE(LogLines::Get().Has("  Stream #0.2 -> #0.0 (Audio)"));
    const fixtures::MediaSummary out = fixtures::Summarize(output);
    ASSERT_EQ(out.count("audio"), 1);
    EXPECT_NEAR(out.durationSec, in.streams[2].durationSec, 0.1);
}

TEST_F(SetupTest, MapPicksTheStreamAndItsSync) {
    OpenIn(Fixture::MkvTwoAudioSubs);
    Opt("vn", "");
    Opt("sn", "");
    // A map is "file.stream" for the source, optionally followed by ":file.stream" for the sync
    // stream. Here input stream 1 feeds output stream 0 and syncs on input stream 0.0, the video.
    Opt("map", "0.1:0.0");
    const std::string output = Out("mapped.wav");
    ASSERT_EQ(job_.OpenOutputFile(output), 1) << job_.LastError();
    ASSERT_EQ(Run(), "");
    EXPECT_TRUE(LogLines::Get().Has("Stream mapping:"));
    EXPECT_TRUE(LogLines::Get().Has("  Stream #0.1 -> #0.0 (Audio) [sync #0.0 (Video)]"));
}

// One row: the instance name, the maps given in order, and the message Run must return.
struct MapCase {
    const char* name;
    std::vector<const char*> maps;
    const char* message;
};

const MapCase kMapErrors[] = {
    {"TooFew", {"0.0"}, "Number of stream maps must match number of output streams"},
    {"TooMany", {"0.0", "0.1", "0.2"}, "Number of stream maps must match number of output streams"},
    {"MissingStream", {"0.0", "0.9"}, "Could not find input stream #0.9"},
    {"MissingFile", {"3.0", "0.1"}, "Could not find input stream #3.0"},
    {"MissingSync", {"0.0", "0.1:0.7"}, "Could not find sync stream #0.7"},
    {"CrossingKinds",
     {"0.1", "0.0"},
     "Codec type mismatch for mapping #0.1 (Audio) -> #0.0 (Video)"},
};

class MapErrors : public SetupTest, public ::testing::WithParamInterface<MapCase> {};

TEST_P(MapErrors, EndTheRunWithTheirMessage) {
    const MapCase& c = GetParam();
    OpenIn(Fixture::MkvTwoAudioSubs);
    Opt("sn", "");
    for (const char* m : c.maps)
        Opt("map", m);
    ASSERT_EQ(job_.OpenOutputFile(Out("map.mkv")), 1) << job_.LastError();
    // A bad map ends the run before any codec is opened, so both counts stay at zero.
    EXPECT_EQ(Run(), c.message);
    EXPECT_EQ(job_.OpenEncoderCount(), 0);
    EXPECT_EQ(job_.OpenDecoderCount(), 0);
}

// The fourth argument names each instance after its row's name.
INSTANTIATE_TEST_SUITE_P(Rows, MapErrors, ::testing::ValuesIn(kMapErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// The mp3 input has no video, so the extra video stream #0.1 added by newvideo finds nothing to
// match.
TEST_F(SetupTest, AStreamKindNoInputHasCannotBeMatched) {
    OpenIn(Fixture::Mp3Audio);
    ASSERT_EQ(job_.OpenOutputFile(Out("a.avi")), 1) << job_.LastError();
    Opt("vcodec", "mpeg4");
    Opt("newvideo", "");
    EXPECT_EQ(Run(), "Could not find input stream matching output stream #0.1 (Video)");
}

TEST_F(SetupTest, AnOutputWithoutStreamsEndsTheRun) {
    OpenIn(Fixture::Mp3Audio);
    Opt("an", "");
    ASSERT_EQ(job_.OpenOutputFile(Out("empty.mp3")), 1) << job_.LastError();
    // Turning audio off on an audio-only input leaves the output with no stream at all.
    EXPECT_EQ(Run(), "Output file #0 does not contain any stream");
}

TEST_F(SetupTest, MetaDataMapsCopyTheInputsTagsAndCheckTheirIndexes) {
    OpenIn(Fixture::MkvTwoAudioSubs);
    // The argument is "output:input", as the messages below show. Output 0 takes the tags of input
    // 0, and the title set by the metadata option takes precedence.
    Opt("map_meta_data", "0:0");
    Opt("metadata", "title=Own");
    Opt("sn", "");
    Opt("t", "0.5");
    const std::string output = Out("meta.mkv");
    ASSERT_EQ(job_.OpenOutputFile(output), 1) << job_.LastError();
    ASSERT_EQ(Run(), "");
    // The output's own title stays; the input's other tags come over.
    EXPECT_EQ(FileTag(output, "title"), "Own");
    const AVFormatContext* dummy = nullptr;
    (void)dummy;

    struct Row {
        const char* map;
        const char* message;
    } rows[] = {
        {"1:0", "Invalid output file index 1 map_meta_data(1,0)"},
        {"0:2", "Invalid input file index 2 map_meta_data(0,2)"},
    };
    // Each row resets the job and uses one input and one output, so output index 1 and input index
    // 2 are both out of range.
    for (const Row& r : rows) {
        job_.Reset();
        OpenIn(Fixture::VcdPalDat);
        Opt("map_meta_data", r.map);
        ASSERT_EQ(job_.OpenOutputFile(Out("m.mpg")), 1) << job_.LastError();
        EXPECT_EQ(Run(), r.message);
    }
}

} // namespace

namespace {

// The RTP output carries one µ-law stream at 8000 Hz mono, which RTP's static payload type 0
// describes. The session description is logged as a single line beginning "SDP:".
TEST_F(SetupTest, AnAllRtpRunLogsTheSessionDescription) {
    OpenIn(Fixture::WavAudio);
    Opt("vn", "");
    Opt("f", "rtp");
    Opt("acodec", "pcm_mulaw");
    Opt("ar", "8000");
    Opt("ac", "1");
    Opt("t", "0.2");
    ASSERT_EQ(job_.OpenOutputFile("rtp://127.0.0.1:45678"), 1) << job_.LastError();
    Run();
    std::string sdp;
    // If several lines start with "SDP:", the last one is kept.
    for (const std::string& line : LogLines::Get().All())
        if (line.rfind("SDP:", 0) == 0)
            sdp = line;
    ASSERT_FALSE(sdp.empty());
    EXPECT_EQ(sdp.rfind("SDP:\r\nv=0", 0), 0u) << sdp;
    EXPECT_NE(sdp.find("m=audio 45678 RTP/AVP 0"), std::string::npos) << sdp;
}

} // namespace

namespace {

// The input is 3 s long, with chapters starting at 0, 1 and 2 s. Cutting 1.2 s to 2.2 s drops
// "One". "Two" (1–2 s) becomes 0–0.8 s, and "Three" (2–3 s) becomes 0.8 s and is clipped at 1.0 s
// by the duration.
TEST_F(SetupTest, ChaptersFollowTheConvertedPart) {
    const std::string input = Out("chapters.mkv");
    ASSERT_TRUE(MakeChapteredCopy(fixtures::Path(Fixture::Mp4H264Aac), input,
                                  {{0.0, "One"}, {1.0, "Two"}, {2.0, "Three"}}, 3.0));
    // The start time is set before the input is opened, so it applies to the input. The duration
    // and size set afterwards apply to the output.
    Opt("ss", "1.2");
    ASSERT_TRUE(job_.OpenInputFile(input)) << job_.LastError();
    Opt("t", "1");
    Opt("s", "64x48");
    const std::string output = Out("cut.mkv");
    ASSERT_EQ(job_.OpenOutputFile(output), 1) << job_.LastError();
    ASSERT_EQ(Run(), "");
    const std::vector<TChapterSummary> chapters = Chapters(output);
    ASSERT_EQ(chapters.size(), 2u);
    EXPECT_EQ(chapters[0].title, "Two");
    EXPECT_NEAR(chapters[0].startSec, 0.0, 0.001);
    EXPECT_NEAR(chapters[0].endSec, 0.8, 0.001);
    EXPECT_EQ(chapters[1].title, "Three");
    EXPECT_NEAR(chapters[1].startSec, 0.8, 0.001);
    EXPECT_NEAR(chapters[1].endSec, 1.0, 0.001);
}

} // namespace
