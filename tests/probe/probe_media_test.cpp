// The probe on files written here with tags, on inputs read through the caller's own byte
// reader, on the real sample files, and through the command-line program.
#include "av_probe.h"
#include "fixtures.h"
#include "probe_test_support.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The steady-clock count plus the test's name keep runs and tests from sharing a folder. The
// caller removes the folder.
fs::path FreshFolder() {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    fs::path folder = fs::temp_directory_path() /
                      ("kd_probe_test_" + std::to_string(stamp) + "_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder);
    return folder;
}

// Unlike the line checker in the other test file, trailing text after the last CR LF is silently
// dropped here.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// A buffer handed out by avio_close_dyn_buf must be released with av_free.
struct DynBufFree {
    void operator()(uint8_t* p) const { av_free(p); }
};

// A Matroska file with one PCM track: title, date, track and creation time on the file, only a
// language on the track.
void WriteTaggedMkv(const fs::path& path) {
    // ASSERT macros here only return from this function, so callers check HasFatalFailure
    // afterwards.
    avp::OutputFormatPtr out;
    {
        AVFormatContext* raw = nullptr;
        ASSERT_GE(avformat_alloc_output_context2(&raw, nullptr, "matroska", nullptr), 0);
        // Ownership is taken right after allocation, so any later failed ASSERT that returns still
        // frees the context.
        out.reset(raw);
    }
    av_dict_set(&out->metadata, "title", "Probe Title", 0);
    av_dict_set(&out->metadata, "date", "2009-05-01", 0);
    av_dict_set(&out->metadata, "track", "3/12", 0);
    av_dict_set(&out->metadata, "creation_time", "2010-07-01T12:00:00.000000Z", 0);
    AVStream* stream = avformat_new_stream(out.get(), nullptr);
    ASSERT_NE(stream, nullptr);
    stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    stream->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
    // 8000 Hz mono 16-bit is 16000 bytes per second, so the 800-byte packets below hold 400
    // samples, which is 50 ms.
    stream->codecpar->sample_rate = 8000;
    stream->codecpar->format = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&stream->codecpar->ch_layout, 1);
    stream->time_base = AVRational{1, 1000};
    av_dict_set(&stream->metadata, "language", "eng", 0);

    // The muxer writes into a growing memory buffer; the bytes are written to the file only after
    // the trailer.
    ASSERT_GE(avio_open_dyn_buf(&out->pb), 0);
    avp::Dict options;
    options.set("live", "1"); // no seeking back: the muxer adds no tags of its own to the track
    ASSERT_GE(avformat_write_header(out.get(), options.addr()), 0);
    avp::PacketPtr packet = avp::MakePacket();
    for (int i = 0; i < 10; ++i) {
        ASSERT_GE(av_new_packet(packet.get(), 800), 0); // 50 ms of silence
        std::fill(packet->data, packet->data + packet->size, 0);
        packet->stream_index = 0;
        // Rescaled against stream->time_base as it stands after the header, because writing the
        // header may change it.
        packet->pts = packet->dts = av_rescale_q(i * 50, AVRational{1, 1000}, stream->time_base);
        packet->duration = av_rescale_q(50, AVRational{1, 1000}, stream->time_base);
        ASSERT_GE(av_write_frame(out.get(), packet.get()), 0);
        av_packet_unref(packet.get());
    }
    ASSERT_GE(av_write_trailer(out.get()), 0);
    uint8_t* bytes = nullptr;
    const int size = avio_close_dyn_buf(out->pb, &bytes);
    // The dynamic buffer context is gone after closing, so the pointer is cleared.
    out->pb = nullptr;
    // Owning the bytes here frees them even when the ASSERT below returns early.
    std::unique_ptr<uint8_t, DynBufFree> owned(bytes);
    ASSERT_GT(size, 0);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes), size);
    ASSERT_TRUE(file.good());
}

class ProbeMediaTest : public ::testing::Test {
protected:
    // The libraries are loaded before every test. The log capture lives as long as each test.
    void SetUp() override { probe_test::LoadLibraries(); }
    probe_test::LogCapture log_;
};

TEST_F(ProbeMediaTest, TitleTagMakesAMetadataBlockAndTheLanguageGoesBesideTheStream) {
    const fs::path folder = FreshFolder();
    const fs::path path = folder / "tagged.mkv";
    WriteTaggedMkv(path);
    if (HasFatalFailure())
        return;

    TAVProbe probe;
    ASSERT_TRUE(probe.LoadFile(path.string())) << probe.LastErrMsg();
    TFileStreamInfo file;
    probe.GetFileStreamInfo(file);
    EXPECT_EQ(file.Title, "Probe Title");
    EXPECT_EQ(file.Year, 2009);
    EXPECT_EQ(file.Track, 3);
    // 2010-07-01 12:00:00 UTC in Unix seconds: 1262304000 for the start of 2010, plus 181 days
    // (15638400 s), plus 12 h (43200 s).
    EXPECT_EQ(file.TimeStamp, 1277985600);
    TAudioStreamInfo audio;
    probe.GetAudioStreamInfo(-1, audio);
    EXPECT_EQ(audio.Language, "eng");
    EXPECT_EQ(audio.CodecName, "pcm_s16le(PCM signed 16-bit little-endian)");
    EXPECT_EQ(audio.SampleRate, 8000);
    EXPECT_EQ(audio.Channels, 1);
    EXPECT_EQ(audio.SampleFormat, AV_SAMPLE_FMT_S16);

    const std::string text = probe.FileInfoText();
    const std::vector<std::string> lines = SplitLines(text);
    ASSERT_GE(lines.size(), 9u) << text;
    const auto metadata = std::find(lines.begin(), lines.end(), "Metadata:");
    ASSERT_NE(metadata, lines.end()) << text;
    EXPECT_NE(std::find(metadata, lines.end(), "  title           : Probe Title"), lines.end())
        << text;
    // The time stamp line appears because creation_time was set on the file.
    EXPECT_NE(text.find("\r\nTime Stamp: "), std::string::npos) << text;
    const std::string& last = lines.back();
    // rfind with position 0 returning 0 is a prefix test.
    EXPECT_EQ(last.rfind("Stream #0(eng), 1/1000: Audio: pcm_s16le", 0), 0u) << text;
    EXPECT_EQ(text.find("  Metadata:"), std::string::npos)
        << "the track's only tag is its language: no block\n"
        << text;
    fs::remove_all(folder);
}

// Reads a file through the caller's own byte reader, which cannot seek or tell a size.
class ForwardOnlyInput {
public:
    // The buffer comes from av_malloc because the I/O context may replace it. It has no write or
    // seek callback, so the context cannot report a size.
    explicit ForwardOnlyInput(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {
        auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
        io_ = avio_alloc_context(buffer, kBufferSize, 0, this, &Read, nullptr, nullptr);
    }
    ~ForwardOnlyInput() {
        // Frees the I/O context's current buffer, which may differ from the one passed in;
        // avio_context_free does not free it.
        if (io_)
            av_freep(&io_->buffer);
        avio_context_free(&io_);
        if (file_)
            std::fclose(file_);
    }
    ForwardOnlyInput(const ForwardOnlyInput&) = delete;
    ForwardOnlyInput& operator=(const ForwardOnlyInput&) = delete;

    // Opens a context on this reader under `url`; the caller keeps this object alive meanwhile.
    avp::InputFormatPtr Open(const std::string& url) {
        AVFormatContext* context = avformat_alloc_context();
        // With pb set beforehand, the demuxer reads through this reader and the url is only a
        // name. The context never closes pb, so this object frees it.
        context->pb = io_;
        // On failure avformat_open_input frees the context itself, so it is not wrapped until the
        // open succeeds.
        if (avformat_open_input(&context, url.c_str(), av_find_input_format("mpeg"), nullptr) < 0)
            return nullptr;
        avp::InputFormatPtr owned(context);
        if (avformat_find_stream_info(context, nullptr) < 0)
            return nullptr;
        return owned;
    }

private:
    static constexpr int kBufferSize = 32768;
    static int Read(void* opaque, uint8_t* buf, int size) {
        auto* self = static_cast<ForwardOnlyInput*>(opaque);
        const size_t n = std::fread(buf, 1, static_cast<size_t>(size), self->file_);
        // A read of zero bytes is reported as AVERROR_EOF rather than as 0.
        return n == 0 ? AVERROR_EOF : static_cast<int>(n);
    }
    std::FILE* file_;
    AVIOContext* io_ = nullptr;
};

TEST_F(ProbeMediaTest, SizeComesFromTheFileSystemWhenTheContainerCannotTell) {
    const std::string path = fixtures::Path(fixtures::Fixture::VcdPalDat);
    {
        // Declared before the context, so the reader is destroyed after the context that reads
        // through it.
        ForwardOnlyInput input(path);
        avp::InputFormatPtr context = input.Open(path);
        ASSERT_NE(context, nullptr);
        ASSERT_LT(avio_size(context->pb), 0) << "the reader must not know its size";
        TAVProbe probe;
        probe.AttachContext(context.get());
        // The container gives no size, and the url names a real file, so the size comes from the
        // file system.
        EXPECT_EQ(probe.FileSize(), static_cast<int64_t>(fs::file_size(path)));
        EXPECT_EQ(probe.StreamCount(), 2);
    }
    {
        ForwardOnlyInput input(path);
        avp::InputFormatPtr context = input.Open("pipe-from-a-recorder");
        ASSERT_NE(context, nullptr);
        TAVProbe probe;
        probe.AttachContext(context.get());
        // The name is not a file, so the probe keeps the container's negative size.
        EXPECT_EQ(probe.FileSize(), -1) << "a name that is not a file keeps the container's value";
        EXPECT_NE(probe.FileInfoText().find("\r\nFile Size: -1 Byte\r\n"), std::string::npos);
    }
}

// An empty path means the shared sample is absent, and the caller skips.
std::string SharedOrSkip(const char* name) {
    return fixtures::SharedMedia(name);
}

TEST_F(ProbeMediaTest, TransportStreamPrintsItsProgramBeforeItsStreams) {
    const std::string path =
        SharedOrSkip("mpegts_mpeg2-1080p24_mp2_2.5s_ffmpeg-muxed_exoplayer.ts");
    if (path.empty())
        GTEST_SKIP() << "shared sample absent";
    TAVProbe probe;
    ASSERT_TRUE(probe.LoadFile(path)) << probe.LastErrMsg();
    EXPECT_EQ(probe.ProgramCount(), 1);
    const std::vector<std::string> lines = SplitLines(probe.FileInfoText());
    // The program line is the id followed by provider@name from the program's metadata.
    const auto program = std::find(lines.begin(), lines.end(), "Program 1 FFmpeg@Service01");
    ASSERT_NE(program, lines.end());
    std::vector<std::string> streams;
    for (auto it = program; it != lines.end(); ++it)
        if (it->rfind("Stream #", 0) == 0)
            streams.push_back(*it);
    ASSERT_EQ(streams.size(), 2u);
    // The bracketed hex is the stream's id within the transport stream, printed after its index.
    EXPECT_EQ(streams[0].rfind("Stream #0[0x100], 1/90000: Video: mpeg2video", 0), 0u)
        << streams[0];
    EXPECT_NE(streams[0].find(", 24 fps, 24 tbr, 90k tbn"), std::string::npos) << streams[0];
    EXPECT_EQ(streams[1].rfind("Stream #1[0x101], 1/90000: Audio: mp2", 0), 0u) << streams[1];
}

TEST_F(ProbeMediaTest, Id3TagsOfARealMp3) {
    const std::string path =
        SharedOrSkip("mp3_id3v2-with-cover-art_48k-stereo_2.4s_radiofrance_hachoir.mp3");
    if (path.empty())
        GTEST_SKIP() << "shared sample absent";
    TAVProbe probe;
    ASSERT_TRUE(probe.LoadFile(path)) << probe.LastErrMsg();
    TFileStreamInfo file;
    probe.GetFileStreamInfo(file);
    EXPECT_EQ(file.Copyright, "Radio France");
    EXPECT_EQ(file.Album, "France Culture - Le portrait du jour par Marc Kravetz");
    const std::string text = probe.FileInfoText();
    EXPECT_NE(text.find("\r\n  copyright       : Radio France\r\n"), std::string::npos) << text;
    // The cover picture counts as a video stream, and the first video stream is the default.
    EXPECT_EQ(probe.DefaultStreamIndex(), probe.FirstVideoStreamIndex());
}

#ifdef KD_CLI_PATH
// status is the exit code, or -1 when the program did not exit normally.
struct CliRun {
    int status;
    std::string out;
    std::string err;
};

// Paths are wrapped in single quotes, but the arguments are pasted in as given, so callers quote
// their own paths. Output and errors go to files in a fresh folder and are read back before the
// folder is removed.
CliRun RunCli(const std::string& arguments) {
    const fs::path folder = FreshFolder();
    const std::string command = std::string("'") + KD_CLI_PATH + "' " + arguments + " >'" +
                                (folder / "out").string() + "' 2>'" + (folder / "err").string() +
                                "'";
    const int raw = std::system(command.c_str());
    auto slurp = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    CliRun run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(folder / "out"),
               slurp(folder / "err")};
    fs::remove_all(folder);
    return run;
}

TEST(ProbeCliTest, PrintsTheInformationTextOrTheReason) {
    if (!fs::exists(KD_CLI_PATH))
        GTEST_SKIP() << KD_CLI_PATH << " not built";
    const std::string path = fixtures::Path(fixtures::Fixture::VcdPalDat);
    // The third argument names the input format, which then shows as the Format Name line.
    const CliRun ok = RunCli("probe '" + path + "' mpeg");
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.out.rfind("File Name: " + path + "\r\nFormat Name: mpeg\r\n", 0), 0u) << ok.out;
    EXPECT_NE(ok.out.find(": Video: mpeg1video"), std::string::npos);

    const std::string missing = "/nonexistent-kd/none.DAT";
    const CliRun failed = RunCli("probe '" + missing + "'");
    // Failures to open or an unknown format exit with 1. The wrong number of arguments exits with
    // 2, as checked at the end.
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, missing + ": No such file or directory\n");

    const CliRun badFormat = RunCli("probe '" + path + "' nosuchformat");
    EXPECT_EQ(badFormat.status, 1);
    EXPECT_EQ(badFormat.err, "Unknown input format: nosuchformat\n");

    EXPECT_EQ(RunCli("probe").status, 2);
    EXPECT_EQ(RunCli("probe a b c").status, 2);
}
#endif

} // namespace
