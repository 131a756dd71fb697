// The probe component on generated media: statistics, records, failures and their log lines.
#include "av_probe.h"
#include "error_text.h"
#include "ffmpeg_exception.h"
#include "fixtures.h"
#include "info_text_helpers.h"
#include "probe_test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using probe_test::LogCapture;
using probe_test::LoggedLine;

// Fixture for the probe tests. log_ starts capturing when the fixture is built, before SetUp loads
// the libraries, and keeps capturing for the whole test.
class ProbeTest : public ::testing::Test {
protected:
    void SetUp() override { probe_test::LoadLibraries(); }

    // Checks that the probe sent exactly one log line with this level and text, and that
    // LastErrMsg holds the same text. A failed ASSERT returns from this helper only.
    void ExpectOnlyReport(const TAVProbe& probe, TLogLevel level, const std::string& text) {
        const std::vector<LoggedLine> lines = log_.From(&probe);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, level);
        EXPECT_EQ(lines[0].text, text);
        EXPECT_EQ(probe.LastErrMsg(), text);
    }

    LogCapture log_;
};

// The unloaded state: null context, -1 for every count, index, size and start PTS, and an empty
// forced-format name. It is checked after construction, after CloseFile and after failed loads.
void ExpectNothingLoaded(const TAVProbe& probe) {
    EXPECT_EQ(probe.FormatContext(), nullptr);
    EXPECT_EQ(probe.FileSize(), -1);
    EXPECT_EQ(probe.StreamCount(), -1);
    EXPECT_EQ(probe.ProgramCount(), -1);
    EXPECT_EQ(probe.AudioStreamCount(), -1);
    EXPECT_EQ(probe.VideoStreamCount(), -1);
    EXPECT_EQ(probe.SubtitleStreamCount(), -1);
    EXPECT_EQ(probe.FirstAudioStreamIndex(), -1);
    EXPECT_EQ(probe.FirstVideoStreamIndex(), -1);
    EXPECT_EQ(probe.FirstSubtitleStreamIndex(), -1);
    EXPECT_EQ(probe.DefaultStreamIndex(), -1);
    EXPECT_EQ(probe.StartPTS(), -1);
    EXPECT_EQ(probe.ForcedFormatName(), "");
}

// The record a failing getter leaves: empty strings and -1 in each numeric field. Two loops are
// needed because each initializer list takes one element type.
void ExpectDefaults(const TAudioStreamInfo& a) {
    EXPECT_EQ(a.Language, "");
    EXPECT_EQ(a.CodecName, "");
    for (int64_t v : {a.StartTime, a.StartTimeUS, a.Duration, a.DurationUS, a.BitRate})
        EXPECT_EQ(v, -1);
    for (int v : {a.Channels, a.SampleRate, a.SampleFormat})
        EXPECT_EQ(v, -1);
}

void ExpectDefaults(const TVideoStreamInfo& v) {
    EXPECT_EQ(v.Language, "");
    EXPECT_EQ(v.CodecName, "");
    for (int64_t x : {v.StartTime, v.StartTimeUS, v.Duration, v.DurationUS, v.BitRate})
        EXPECT_EQ(x, -1);
    for (int x : {v.Height, v.Width, v.PixelFormat, v.FrameRateNum, v.FrameRateDen})
        EXPECT_EQ(x, -1);
    // Unlike the audio record, the video record also has a float aspect ratio, whose default is
    // -1.
    EXPECT_FLOAT_EQ(v.DisplayAspectRatio, -1.0f);
}

// With no file, each getter fills in its defaults and the file getter logs one warning. The
// "stale" title shows that the file record is reset rather than left as passed in.
TEST_F(ProbeTest, NothingLoadedGivesMinusOneEverywhereAndAWarning) {
    TAVProbe probe;
    ExpectNothingLoaded(probe);

    TFileStreamInfo file;
    file.Title = "stale";
    probe.GetFileStreamInfo(file);
    for (int64_t v : {file.StartTime, file.Duration, file.BitRate, file.TimeStamp})
        EXPECT_EQ(v, -1);
    EXPECT_EQ(file.Year, -1);
    EXPECT_EQ(file.Track, -1);
    for (const std::string* s :
         {&file.Title, &file.Author, &file.Copyright, &file.Comment, &file.Album, &file.Genre})
        EXPECT_EQ(*s, "");
    ExpectOnlyReport(probe, llWarning, "file not loaded.");

    TAudioStreamInfo audio;
    probe.GetAudioStreamInfo(0, audio);
    ExpectDefaults(audio);
    TVideoStreamInfo video;
    probe.GetVideoStreamInfo(-1, video);
    ExpectDefaults(video);

    // Clear drops whatever the stream getters logged, so only FileInfoText's own warning is
    // counted next.
    log_.Clear();
    EXPECT_EQ(probe.FileInfoText(), "");
    ExpectOnlyReport(probe, llWarning, "file not loaded.");
    log_.Clear();
    EXPECT_EQ(probe.FileName(), "");
    EXPECT_EQ(probe.FormatName(), "");
    EXPECT_EQ(probe.FormatLongName(), "");
    // Each of the three name getters logs its own warning, so three calls give three identical
    // lines.
    const std::vector<LoggedLine> lines = log_.From(&probe);
    ASSERT_EQ(lines.size(), 3u);
    for (const LoggedLine& line : lines) {
        EXPECT_EQ(line.level, llWarning);
        EXPECT_EQ(line.text, "file not loaded.");
    }
}

TEST_F(ProbeTest, VideoCdDatHasOneMpeg1VideoAndOneMp2Stream) {
    const std::string path = fixtures::Path(fixtures::Fixture::VcdPalDat);
    TAVProbe probe;
    // "mpeg" forces the demuxer. A successful load logs nothing and owns the opened context.
    ASSERT_TRUE(probe.LoadFile(path, "mpeg")) << probe.LastErrMsg();
    EXPECT_TRUE(log_.From(&probe).empty());
    EXPECT_TRUE(probe.OwnsContext());
    EXPECT_EQ(probe.ForcedFormatName(), "mpeg");
    EXPECT_EQ(probe.FormatName(), "mpeg");
    EXPECT_EQ(probe.FormatLongName(), "MPEG-PS (MPEG-2 Program Stream)");
    EXPECT_EQ(probe.FileName(), path);
    EXPECT_EQ(probe.FileSize(), static_cast<int64_t>(std::filesystem::file_size(path)));
    EXPECT_EQ(probe.StreamCount(), 2);
    EXPECT_EQ(probe.ProgramCount(), 0);
    EXPECT_EQ(probe.VideoStreamCount(), 1);
    EXPECT_EQ(probe.AudioStreamCount(), 1);
    EXPECT_EQ(probe.SubtitleStreamCount(), 0);
    EXPECT_EQ(probe.FirstSubtitleStreamIndex(), -1);
    const int v = probe.FirstVideoStreamIndex();
    const int a = probe.FirstAudioStreamIndex();
    ASSERT_GE(v, 0);
    ASSERT_GE(a, 0);
    EXPECT_NE(v, a);
    // With a video stream present, the default stream is that video stream, and StartPTS is its
    // start_time in its own time base.
    EXPECT_EQ(probe.DefaultStreamIndex(), v);
    EXPECT_EQ(probe.StartPTS(), probe.FormatContext()->streams[v]->start_time);

    TVideoStreamInfo video;
    probe.GetVideoStreamInfo(-1, video);
    EXPECT_EQ(video.CodecName, "mpeg1video(MPEG-1 video)");
    EXPECT_EQ(video.Width, 352);
    EXPECT_EQ(video.Height, 288);
    EXPECT_EQ(video.FrameRateNum, 25);
    EXPECT_EQ(video.FrameRateDen, 1);
    EXPECT_EQ(video.PixelFormat, AV_PIX_FMT_YUV420P);
    EXPECT_GT(video.BitRate, 0);
    // StartTimeUS is StartTime rescaled from the 1/90000 time base to microseconds; for example,
    // 90000 ticks gives 1000000 µs.
    EXPECT_EQ(video.StartTimeUS,
              av_rescale_q(video.StartTime, AVRational{1, 90000}, AVRational{1, 1000000}));
    EXPECT_NEAR(video.DurationUS / 1e6, 3.0, 0.2);
    const AVRational sar = probe.FormatContext()->streams[v]->codecpar->sample_aspect_ratio;
    // The display aspect is the sample aspect times width over height. A SAR of 1:1 gives 352/288
    // ≈ 1.222, and a zero numerator gives 0.
    EXPECT_FLOAT_EQ(video.DisplayAspectRatio,
                    sar.num == 0 ? 0.0f
                                 : static_cast<float>(double(sar.num) / sar.den * 352 / 288));

    TAudioStreamInfo audio;
    probe.GetAudioStreamInfo(-1, audio);
    EXPECT_EQ(audio.CodecName, "mp2(MP2 (MPEG audio layer 2))");
    EXPECT_EQ(audio.Channels, 2);
    EXPECT_EQ(audio.SampleRate, 44100);
    EXPECT_EQ(audio.BitRate, 224000);
    EXPECT_NE(audio.SampleFormat, -1);
    EXPECT_NEAR(audio.DurationUS / 1e6, 3.0, 0.3);
    // Reading records of valid streams logs nothing.
    EXPECT_TRUE(log_.From(&probe).empty());

    TFileStreamInfo file;
    probe.GetFileStreamInfo(file);
    EXPECT_NEAR(file.Duration / 1e6, 3.0, 0.3);
    EXPECT_GE(file.StartTime, 0);
    // The container rate covers both streams, so it must exceed the audio stream's 224000 on its
    // own.
    EXPECT_GT(file.BitRate, 224000);
    EXPECT_EQ(file.TimeStamp, 0);
}

TEST_F(ProbeTest, VideoCdDatTextHasEveryLabelInOrder) {
    const std::string path = fixtures::Path(fixtures::Fixture::VcdPalDat);
    TAVProbe probe;
    ASSERT_TRUE(probe.LoadFile(path, "mpeg")) << probe.LastErrMsg();
    const std::string text = probe.FileInfoText();
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    std::vector<std::string> lines;
    // The split takes only the text before each "\r\n", so an unterminated tail would be lost; the
    // check above makes sure the text ends with one.
    for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
         start = end + 2)
        lines.push_back(text.substr(start, end - start));
    // Seven header lines, then one line per stream in index order, which is why lines[7 + v] is
    // the video line and lines[7 + a] the audio line.
    ASSERT_EQ(lines.size(), 9u) << text;
    EXPECT_EQ(lines[0], "File Name: " + path);
    EXPECT_EQ(lines[1], "Format Name: mpeg");
    EXPECT_EQ(lines[2], "Format Long Name: MPEG-PS (MPEG-2 Program Stream)");
    EXPECT_EQ(lines[3],
              "File Size: " + FileSizeText(static_cast<int64_t>(std::filesystem::file_size(path))));
    EXPECT_EQ(lines[4].rfind("Duration: 00:00:03.", 0), 0u) << lines[4];
    EXPECT_EQ(lines[5].rfind("StartTime: 0.", 0), 0u) << lines[5];
    EXPECT_EQ(lines[6].rfind("Bit Rate: ", 0), 0u) << lines[6];
    EXPECT_EQ(lines[6].substr(lines[6].size() - 5), " kb/s");
    const int v = probe.FirstVideoStreamIndex();
    const int a = probe.FirstAudioStreamIndex();
    const std::string& videoLine = lines[7 + v];
    const std::string& audioLine = lines[7 + a];
    EXPECT_EQ(
        videoLine.rfind("Stream #" + std::to_string(v) + "[0x1e0], 1/90000: Video: mpeg1video", 0),
        0u)
        << videoLine;
    EXPECT_NE(videoLine.find(", 352x288"), std::string::npos) << videoLine;
    EXPECT_NE(videoLine.find(", 25 fps, 25 tbr, 90k tbn"), std::string::npos) << videoLine;
    EXPECT_EQ(audioLine.rfind("Stream #" + std::to_string(a) + "[0x1c0], 1/90000: Audio: mp2", 0),
              0u)
        << audioLine;
    // In each stream line, StartTime must come before Duration.
    for (const std::string* line : {&videoLine, &audioLine}) {
        const size_t start = line->find(", StartTime: 0.");
        const size_t duration = line->find(", Duration: 00:00:0");
        EXPECT_NE(start, std::string::npos) << *line;
        EXPECT_NE(duration, std::string::npos) << *line;
        EXPECT_LT(start, duration);
    }
}

TEST_F(ProbeTest, CloseFileForgetsEverything) {
    TAVProbe probe;
    ASSERT_TRUE(probe.LoadFile(fixtures::Path(fixtures::Fixture::VcdPalDat), "mpeg"));
    // CloseFile returns the probe to the unloaded state and drops ownership of the context.
    probe.CloseFile();
    ExpectNothingLoaded(probe);
    EXPECT_FALSE(probe.OwnsContext());
    // A probe can load again after a close, and without a forced format.
    ASSERT_TRUE(probe.LoadFile(fixtures::Path(fixtures::Fixture::VcdPalDat)));
    EXPECT_EQ(probe.FormatName(), "mpeg");
    EXPECT_EQ(probe.ForcedFormatName(), "");
}

struct IndexCase {
    const char* name;
    bool audio;        // which getter
    // which selects the index through the ternary chain in StreamIndexChecks.
    int which;         // 0: first video, 1: first audio, 2: StreamCount, 3: -1
    const char* error; // "" when the call succeeds; %d takes the index
};

// Index -1 means the first stream of the getter's kind and succeeds silently. StreamCount is one
// past the last valid index, so it fails. A valid index of the wrong kind fails with a message
// naming the expected kind. Each failure logs one error and leaves the default record.
TEST_F(ProbeTest, StreamIndexChecks) {
    TAVProbe probe;
    ASSERT_TRUE(probe.LoadFile(fixtures::Path(fixtures::Fixture::VcdPalDat), "mpeg"));
    const IndexCase cases[] = {
        {"negative audio index: first audio", true, 3, ""},
        {"negative video index: first video", false, 3, ""},
        {"audio index beyond the streams", true, 2, "stream index #%d is invalid."},
        {"video index beyond the streams", false, 2, "stream index #%d is invalid."},
        {"video stream to the audio getter", true, 0, "stream #%d is not audio stream."},
        {"audio stream to the video getter", false, 1, "stream #%d is not video stream."},
    };
    for (const IndexCase& c : cases) {
        SCOPED_TRACE(c.name);
        log_.Clear();
        // For example, which 2 gives StreamCount() = 2 for this two-stream file, so the expected
        // text is "stream index #2 is invalid.".
        const int index = c.which == 0   ? probe.FirstVideoStreamIndex()
                          : c.which == 1 ? probe.FirstAudioStreamIndex()
                          : c.which == 2 ? probe.StreamCount()
                                         : -1;
        TAudioStreamInfo audio;
        TVideoStreamInfo video;
        if (c.audio)
            probe.GetAudioStreamInfo(index, audio);
        else
            probe.GetVideoStreamInfo(index, video);
        if (*c.error == '\0') {
            EXPECT_TRUE(log_.From(&probe).empty());
            // On success the record holds real values: 44100 Hz for audio, or width 352 for video.
            EXPECT_EQ(c.audio ? audio.SampleRate : video.Width, c.audio ? 44100 : 352);
            continue;
        }
        // 64 bytes hold the longest message here after %d is filled in.
        char expected[64];
        std::snprintf(expected, sizeof expected, c.error, index);
        ExpectOnlyReport(probe, llError, expected);
        if (c.audio)
            ExpectDefaults(audio);
        else
            ExpectDefaults(video);
    }
}

// The WAV fixture has no video, so the default stream falls back to the first audio stream. Asking
// for the first video stream logs "no video stream." as an error and leaves the defaults.
TEST_F(ProbeTest, NoStreamOfTheKindIsAnError) {
    TAVProbe probe;
    ASSERT_TRUE(probe.LoadFile(fixtures::Path(fixtures::Fixture::WavAudio)));
    EXPECT_EQ(probe.VideoStreamCount(), 0);
    EXPECT_EQ(probe.DefaultStreamIndex(), probe.FirstAudioStreamIndex());
    TVideoStreamInfo video;
    probe.GetVideoStreamInfo(-1, video);
    ExpectDefaults(video);
    ExpectOnlyReport(probe, llError, "no video stream.");
}

// A zero time-base denominator is repaired in the stream itself. {2, 0} becomes {2, 2}, one second
// per tick, so start 3 gives 3000000 µs and duration 5 gives 5000000 µs.
TEST_F(ProbeTest, TimeBaseWithZeroDenominatorIsRepairedInPlace) {
    TAVProbe probe;
    ASSERT_TRUE(probe.LoadFile(fixtures::Path(fixtures::Fixture::VcdPalDat), "mpeg"));
    AVStream* stream = probe.FormatContext()->streams[probe.FirstVideoStreamIndex()];

    stream->time_base = AVRational{2, 0};
    stream->start_time = 3;
    stream->duration = 5;
    TVideoStreamInfo video;
    probe.GetVideoStreamInfo(-1, video);
    EXPECT_EQ(stream->time_base.num, 2);
    EXPECT_EQ(stream->time_base.den, 2);
    EXPECT_EQ(video.StartTime, 3);
    EXPECT_EQ(video.StartTimeUS, 3000000);
    EXPECT_EQ(video.DurationUS, 5000000);

    // {0, 0} gets denominator 1, leaving a zero time base, so every rescaled value is 0.
    stream->time_base = AVRational{0, 0};
    probe.GetVideoStreamInfo(-1, video);
    EXPECT_EQ(stream->time_base.den, 1);
    EXPECT_EQ(video.StartTimeUS, 0);
}

// Missing values are passed through unchanged in StartTime and Duration, while the microsecond
// fields become -1. The information text shows "Duration: N/A" for that stream.
TEST_F(ProbeTest, MissingStartTimeStaysAsReadWithMinusOneMicroseconds) {
    TAVProbe probe;
    ASSERT_TRUE(probe.LoadFile(fixtures::Path(fixtures::Fixture::VcdPalDat), "mpeg"));
    AVStream* stream = probe.FormatContext()->streams[probe.FirstAudioStreamIndex()];
    stream->start_time = AV_NOPTS_VALUE;
    stream->duration = AV_NOPTS_VALUE;
    TAudioStreamInfo audio;
    probe.GetAudioStreamInfo(-1, audio);
    EXPECT_EQ(audio.StartTime, AV_NOPTS_VALUE);
    EXPECT_EQ(audio.StartTimeUS, -1);
    EXPECT_EQ(audio.Duration, AV_NOPTS_VALUE);
    EXPECT_EQ(audio.DurationUS, -1);
    const std::string text = probe.FileInfoText();
    EXPECT_NE(text.find(": Audio: mp2, 44100 Hz, stereo"), std::string::npos) << text;
    EXPECT_NE(text.find(", Duration: N/A\r\n"), std::string::npos) << text;
}

TEST_F(ProbeTest, UnknownForcedFormatFailsWithoutOpeningOrLogging) {
    TAVProbe probe;
    ASSERT_TRUE(probe.LoadFile(fixtures::Path(fixtures::Fixture::VcdPalDat), "mpeg"));
    // Loading a second time closes the earlier file first, so even this failed load leaves nothing
    // loaded. The unknown-format error is stored in LastErrMsg but not logged.
    EXPECT_FALSE(probe.LoadFile(fixtures::Path(fixtures::Fixture::VcdPalDat), "no_such_fmt"));
    EXPECT_EQ(probe.LastErrMsg(), "Unknown input format: no_such_fmt");
    EXPECT_TRUE(log_.From(&probe).empty());
    ExpectNothingLoaded(probe);
}

TEST_F(ProbeTest, MissingFileGivesTheLibraryErrorTextOfItsName) {
    const std::string missing =
        (std::filesystem::temp_directory_path() / "kd_probe_no_such_dir" / "gone.DAT").string();
    TAVProbe probe;
    EXPECT_FALSE(probe.LoadFile(missing, "mpeg"));
    const std::string expected = LibraryErrorText(missing, AVERROR(ENOENT));
    EXPECT_EQ(expected, missing + ": No such file or directory");
    ExpectOnlyReport(probe, llError, expected);
    ExpectNothingLoaded(probe);
}

TEST_F(ProbeTest, FileWithoutStreamParametersFailsWithoutLogging) {
    const std::string path = fixtures::Path(fixtures::Fixture::EmptyDat);
    TAVProbe probe;
    // This failure also goes only to LastErrMsg, with no log line, and leaves nothing loaded.
    EXPECT_FALSE(probe.LoadFile(path, "mpeg"));
    EXPECT_EQ(probe.LastErrMsg(), path + ": could not find codec parameters");
    EXPECT_TRUE(log_.From(&probe).empty());
    ExpectNothingLoaded(probe);
}

// The non-ASCII path is passed to the library and comes back byte for byte, both from FileName and
// in the first text line.
TEST_F(ProbeTest, NonAsciiFileNameOpensAndComesBackUnchanged) {
    const std::string path = fixtures::Path(fixtures::Fixture::NonAsciiDat);
    ASSERT_NE(path.find("视频 测试"), std::string::npos);
    TAVProbe probe;
    ASSERT_TRUE(probe.LoadFile(path, "mpeg")) << probe.LastErrMsg();
    EXPECT_EQ(probe.FileName(), path);
    EXPECT_EQ(probe.StreamCount(), 2);
    EXPECT_EQ(probe.FileSize(), static_cast<int64_t>(std::filesystem::file_size(path)));
    const std::string text = probe.FileInfoText();
    EXPECT_EQ(text.substr(0, text.find("\r\n")), "File Name: " + path);
}

TEST_F(ProbeTest, AttachedContextIsAnalysedButNotClosed) {
    const std::string path = fixtures::Path(fixtures::Fixture::MkvTwoAudioSubs);
    AVFormatContext* raw = nullptr;
    // The test opens and analyses the context itself, and InputFormatPtr keeps ownership on the
    // test side.
    ASSERT_GE(avformat_open_input(&raw, path.c_str(), nullptr, nullptr), 0);
    avp::InputFormatPtr context(raw);
    ASSERT_GE(avformat_find_stream_info(context.get(), nullptr), 0);

    {
        TAVProbe probe;
        probe.AttachContext(context.get());
        EXPECT_EQ(probe.FormatContext(), context.get());
        EXPECT_FALSE(probe.OwnsContext());
        EXPECT_EQ(probe.FormatName(), "matroska,webm");
        EXPECT_EQ(probe.VideoStreamCount(), 1);
        EXPECT_EQ(probe.AudioStreamCount(), 2);
        EXPECT_EQ(probe.SubtitleStreamCount(), 1);
        EXPECT_EQ(probe.FileSize(), static_cast<int64_t>(std::filesystem::file_size(path)));
        EXPECT_GE(probe.FirstSubtitleStreamIndex(), 0);
        // On an attached context, CloseFile only detaches. Attaching again before the probe is
        // destroyed checks that its destructor leaves a borrowed context open.
        probe.CloseFile();
        ExpectNothingLoaded(probe);
        probe.AttachContext(context.get());
    } // destroying the probe must leave the attached context open

    // The context still has all four streams and can still read a packet after the probe is gone.
    EXPECT_EQ(context->nb_streams, 4u);
    AVPacket* packet = av_packet_alloc();
    EXPECT_GE(av_read_frame(context.get(), packet), 0) << "the context still reads";
    av_packet_free(&packet);
}

// The libraries are unloaded one at a time. LoadFile and AttachContext then throw FFmpegException
// naming the missing library before the loaded file is touched. Reloading in each pass means every
// case has exactly one library missing.
TEST_F(ProbeTest, MissingLibraryRaisesAndChangesNothing) {
    TAVProbe probe;
    ASSERT_TRUE(probe.LoadFile(fixtures::Path(fixtures::Fixture::VcdPalDat), "mpeg"));
    const struct {
        TLibrary lib;
        const char* message;
    } cases[] = {
        {libAVCodec, "LibAVCodec not loaded."},
        {libAVFormat, "LibAVFormat not loaded."},
        {libAVUtil, "LibAVUtil not loaded."},
        {libSwScale, "LibSwScale not loaded."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        FFLoader().UnloadLib(c.lib);
        ASSERT_FALSE(FFLoader().IsLibLoaded(c.lib));
        try {
            probe.LoadFile(fixtures::Path(fixtures::Fixture::WavAudio));
            ADD_FAILURE() << "no exception";
        } catch (const FFmpegException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_THROW(probe.AttachContext(nullptr), FFmpegException);
        probe_test::LoadLibraries();
        EXPECT_EQ(probe.FormatName(), "mpeg") << "the loaded file stays loaded";
        EXPECT_EQ(probe.StreamCount(), 2);
    }
}

} // namespace
