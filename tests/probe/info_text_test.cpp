// The information text built from contexts made in memory, so that every line shape can be
// pinned down without a media file.
#include "file_info_text.h"

#include "av_ptr.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Frees with avformat_free_context, which suits contexts that were only allocated and filled in
// memory, never opened on an input; it also releases the streams and dictionaries added to them.
struct ContextDeleter {
    void operator()(AVFormatContext* c) const { avformat_free_context(c); }
};
using ContextPtr = std::unique_ptr<AVFormatContext, ContextDeleter>;

// Throws std::bad_alloc instead of returning an empty pointer, so every test may dereference the
// context at once.
ContextPtr MakeContext() {
    ContextPtr context(avformat_alloc_context());
    if (!context)
        throw std::bad_alloc();
    return context;
}

// Sets only the codec parameters the stream line prints. Streams are numbered in the order they
// are added, so the first one added prints as "Stream #0".
AVStream* AddVideo(AVFormatContext* context, int width, int height) {
    AVStream* stream = avformat_new_stream(context, nullptr);
    stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    stream->codecpar->codec_id = AV_CODEC_ID_MPEG1VIDEO;
    stream->codecpar->width = width;
    stream->codecpar->height = height;
    stream->codecpar->format = AV_PIX_FMT_YUV420P;
    stream->time_base = AVRational{1, 90000};
    return stream;
}

// The two-channel default layout is what prints as "stereo", and 44100 is printed as "44100 Hz".
AVStream* AddAudio(AVFormatContext* context) {
    AVStream* stream = avformat_new_stream(context, nullptr);
    stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    stream->codecpar->codec_id = AV_CODEC_ID_MP2;
    stream->codecpar->sample_rate = 44100;
    av_channel_layout_default(&stream->codecpar->ch_layout, 2);
    stream->time_base = AVRational{1, 90000};
    return stream;
}

// Splits on CR LF only. Any text after the last CR LF is not returned, and the expectation makes
// that case fail. Example: "a\r\nb\r\n" gives {"a", "b"} with start ending at 6, the text's size.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
    return lines;
}

// compare with a length clipped to the string works even when s is shorter than the prefix; it
// just returns false.
bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

TEST(StreamLineTest, VideoLineWithRatesAspectStartAndDuration) {
    ContextPtr context = MakeContext();
    AVStream* stream = AddVideo(context.get(), 720, 576);
    stream->sample_aspect_ratio = AVRational{16, 15};
    stream->avg_frame_rate = AVRational{25, 1};
    stream->r_frame_rate = AVRational{25, 1};
    // 99000 ticks at 1/90000 are 1.1 s, printed with six decimals.
    stream->start_time = 90000 + 9000; // 1.1 s
    // 270000 ticks at 1/90000 are 3 s, shown as 00:00:03.000.
    stream->duration = 3 * 90000;
    av_dict_set(&stream->metadata, "language", "eng", 0);

    std::vector<std::string> lines;
    AppendStreamLine(lines, context.get(), 0);
    ASSERT_EQ(lines.size(), 1u) << "a stream whose only tag is the language has no block";
    const std::string& line = lines[0];
    EXPECT_TRUE(StartsWith(line, "Stream #0(eng), 1/90000: Video: mpeg1video")) << line;
    // The display ratio comes from the size and the pixel ratio: 720·16 : 576·15 = 11520 : 8640,
    // which reduces to 4:3.
    EXPECT_NE(line.find(", PAR 16:15 DAR 4:3"), std::string::npos) << line;
    EXPECT_NE(line.find(", 25 fps, 25 tbr, 90k tbn"), std::string::npos) << line;
    EXPECT_NE(line.find(", StartTime: 1.100000, Duration: 00:00:03.000"), std::string::npos)
        << line;
    // The duration must be the last field: ", Duration: 00:00:03.000" is exactly 24 characters.
    EXPECT_EQ(line.substr(line.size() - 24), ", Duration: 00:00:03.000");
}

TEST(StreamLineTest, AudioLineWithoutStartAndWithoutDuration) {
    ContextPtr context = MakeContext();
    AVStream* stream = AddAudio(context.get());
    // 2/180000 reduces to 1/90000, which is what the line below expects.
    stream->time_base = AVRational{2, 180000}; // printed reduced
    av_dict_set(&stream->metadata, "title", "Commentary", 0);

    std::vector<std::string> lines;
    AppendStreamLine(lines, context.get(), 0);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(StartsWith(lines[0], "Stream #0, 1/90000: Audio: mp2, 44100 Hz, stereo"))
        << lines[0];
    EXPECT_EQ(lines[0].find("StartTime"), std::string::npos);
    EXPECT_EQ(lines[0].find("fps"), std::string::npos) << "rates belong to video lines only";
    // A stream without a duration still ends with the field, printed as N/A (15 characters).
    EXPECT_EQ(lines[0].substr(lines[0].size() - 15), ", Duration: N/A");
    EXPECT_EQ(lines[1], "  Metadata:");
    // Keys are padded to 16 columns before the colon; "title" gets 11 spaces.
    EXPECT_EQ(lines[2], "    title           : Commentary");
}

TEST(StreamLineTest, NegativeStartKeepsItsSignInFront) {
    ContextPtr context = MakeContext();
    AVStream* stream = AddAudio(context.get());
    // -1890 / 90000 = -0.021 s; the minus sign must come before the whole number, not after the
    // integer part.
    stream->start_time = -1890; // 21 ms of encoder delay
    std::vector<std::string> lines;
    AppendStreamLine(lines, context.get(), 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(", StartTime: -0.021000,"), std::string::npos) << lines[0];
}

TEST(StreamLineTest, EqualAspectRatiosAreNotRepeated) {
    ContextPtr context = MakeContext();
    AVStream* stream = AddVideo(context.get(), 352, 288);
    stream->sample_aspect_ratio = AVRational{1, 1};
    // 2/2 and 1/1 are the same ratio once reduced, so no PAR/DAR pair is printed.
    stream->codecpar->sample_aspect_ratio = AVRational{2, 2};
    std::vector<std::string> lines;
    AppendStreamLine(lines, context.get(), 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].find("PAR "), std::string::npos) << lines[0];
}

TEST(FileInfoTextTest, HeaderLinesThenProgramStreamsThenTheRest) {
    ContextPtr context = MakeContext();
    AddVideo(context.get(), 352, 288);
    AddAudio(context.get());
    AddAudio(context.get());
    av_dict_set(&context->metadata, "TIT2", "Clip", 0);
    AVProgram* program = av_new_program(context.get(), 7);
    ASSERT_NE(program, nullptr);
    av_dict_set(&program->metadata, "service_provider", "Studio", 0);
    av_dict_set(&program->metadata, "service_name", "One", 0);
    // Stream 2 is added to the program before stream 0, and the output must keep that order rather
    // than sort by index.
    av_program_add_stream_index(context.get(), 7, 2);
    av_program_add_stream_index(context.get(), 7, 0);

    TFileStreamInfo info;
    // Times are in microseconds: 1500000 prints as 1.500000.
    info.StartTime = 1500000;
    // 3723456789 µs is 3723.456789 s, which is 1 h 2 min 3.456 s. The milliseconds are cut off,
    // not rounded up to .457.
    info.Duration = 3723456789;
    // 1152999 b/s divided by 1000 and truncated gives 1152 kb/s.
    info.BitRate = 1152999;
    // A zero time stamp adds no Time Stamp line, which keeps the count at 16.
    info.TimeStamp = 0;
    // 1025 bytes / 1024 = 1.0009, printed with two decimals as 1.00 KB.
    const std::string text = BuildFileInfoText(context.get(), "/media/clip.DAT", 1025, info);
    const std::vector<std::string> lines = SplitLines(text);
    ASSERT_EQ(lines.size(), 16u) << text;
    EXPECT_EQ(lines[0], "File Name: /media/clip.DAT");
    EXPECT_EQ(lines[1], "Format Name: ");
    EXPECT_EQ(lines[2], "Format Long Name: ");
    EXPECT_EQ(lines[3], "File Size: 1.00 KB");
    EXPECT_EQ(lines[4], "Duration: 01:02:03.456");
    EXPECT_EQ(lines[5], "StartTime: 1.500000");
    EXPECT_EQ(lines[6], "Bit Rate: 1152 kb/s");
    EXPECT_EQ(lines[7], "Metadata:");
    EXPECT_EQ(lines[8], "  title           : Clip");
    EXPECT_EQ(lines[9], "Program 7 Studio@One");
    EXPECT_EQ(lines[10], "  Metadata:");
    EXPECT_EQ(lines[11], "    service_provider: Studio");
    EXPECT_EQ(lines[12], "    service_name    : One");
    // The program's streams in the program's order, then the one no program lists.
    EXPECT_TRUE(StartsWith(lines[13], "Stream #2, ")) << lines[13];
    EXPECT_TRUE(StartsWith(lines[14], "Stream #0, ")) << lines[14];
    EXPECT_TRUE(StartsWith(lines[15], "Stream #1, ")) << lines[15];
}

TEST(FileInfoTextTest, MissingValuesShowNotAvailableAndDropOptionalLines) {
    ContextPtr context = MakeContext();
    AddAudio(context.get());
    TFileStreamInfo info;
    // A negative start time drops the StartTime line. A negative duration, a zero bit rate and a
    // size of -1 still print their lines, as N/A or -1 Byte.
    info.StartTime = -1;
    info.Duration = -1;
    info.BitRate = 0;
    info.TimeStamp = 0;
    const std::vector<std::string> lines =
        SplitLines(BuildFileInfoText(context.get(), "a.wav", -1, info));
    const std::vector<std::string> expectedHead = {
        "File Name: a.wav",   "Format Name: ", "Format Long Name: ",
        "File Size: -1 Byte", "Duration: N/A", "Bit Rate: N/A",
    };
    // The six header lines plus the one stream line; no Metadata line appears because nothing was
    // tagged.
    ASSERT_EQ(lines.size(), expectedHead.size() + 1);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6), expectedHead);
    EXPECT_TRUE(StartsWith(lines[6], "Stream #0, 1/90000: Audio: mp2")) << lines[6];
}

} // namespace
