/*
 * Tests the encoding-preset lookup reached through the vpre, fpre, apre and spre options: the
 * 36-entry built-in table, its use on a real libx264 encoder, preset files in a temporary folder,
 * and search folders named by an environment variable. Each test drives SetOption on a
 * TOptionState through a TFakeOptionJob, then reads the resulting codec options or private options
 * back from the state. Raised turns a thrown FFmpegException into its message so failures compare
 * as strings. TTempFolder creates and removes the files that the file-based presets read.
 */
#include "presets.h"

#include "ff_loader.h"
#include "ffmpeg_exception.h"
#include "option_dispatcher.h"
#include "test_support.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace fs = std::filesystem;

namespace {

// Returns the message of the FFmpegException that SetOption throws, or an empty string when the
// option is accepted; exceptions of any other type propagate to the test.
std::string Raised(TOptionState& s, TFakeOptionJob& job, const std::string& name,
                   const std::string& value) {
    try {
        SetOption(s, job, name, value);
    } catch (const FFmpegException& e) {
        return e.what();
    }
    return {};
}

struct TTempFolder {
    TTempFolder() {
        // The process id plus a per-process counter keeps folders apart, both across concurrent
        // test processes and across successive folders in one process, e.g. kd_options_1234_0 then
        // kd_options_1234_1.
        path = fs::temp_directory_path() /
               ("kd_options_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        fs::create_directories(path);
    }
    ~TTempFolder() {
        // The error_code overload keeps a removal failure from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path Write(const std::string& name, const std::string& text) const {
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before the path is returned; binary mode keeps the \r\n and lone \r bytes the
        // tests write.
        std::ofstream(path / name, std::ios::binary) << text;
        return path / name;
    }
    fs::path path;
    // Shared by all instances and incremented by each constructor without a lock.
    static inline int counter = 0;
};

// Profile and level of the first sequence parameter set of an H.264 global header.
bool SpsProfileLevel(const AVCodecContext* ctx, int& profile, int& level) {
    // Scans byte by byte for a 00 00 01 start code whose NAL header has 7 (sequence parameter set)
    // in its low five bits; i + 6 < size keeps p[6] inside the buffer. profile_idc is the byte
    // after the header, and level_idc comes two bytes later, past the constraint-flags byte.
    for (int i = 0; i + 6 < ctx->extradata_size; ++i) {
        const uint8_t* p = ctx->extradata + i;
        if (p[0] == 0 && p[1] == 0 && p[2] == 1 && (p[3] & 0x1f) == 7) {
            profile = p[4];
            level = p[6];
            return true;
        }
    }
    // No SPS start code was found, for example when the encoder left extradata empty.
    return false;
}

TEST(BuiltinPresets, TheTableHasThe36Names) {
    const char* const names[] = {
        "libx264-baseline",
        "libx264-default",
        "libx264-fast",
        "libx264-fast_firstpass",
        "libx264-faster",
        "libx264-faster_firstpass",
        "libx264-fastfirstpass",
        "libx264-hq",
        "libx264-ipod320",
        "libx264-ipod640",
        "libx264-lossless_fast",
        "libx264-lossless_max",
        "libx264-lossless_medium",
        "libx264-lossless_slow",
        "libx264-lossless_slower",
        "libx264-lossless_ultrafast",
        "libx264-main",
        "libx264-max",
        "libx264-medium",
        "libx264-medium_firstpass",
        "libx264-normal",
        "libx264-placebo",
        "libx264-placebo_firstpass",
        "libx264-slow",
        "libx264-slow_firstpass",
        "libx264-slower",
        "libx264-slower_firstpass",
        "libx264-slowfirstpass",
        "libx264-superfast",
        "libx264-superfast_firstpass",
        "libx264-ultrafast",
        "libx264-ultrafast_firstpass",
        "libx264-veryfast",
        "libx264-veryfast_firstpass",
        "libx264-veryslow",
        "libx264-veryslow_firstpass",
    };
    // Checks the size first, then every name in order, so the table must keep exactly this sorted
    // order.
    ASSERT_EQ(BuiltinPresets().size(), 36u);
    for (size_t i = 0; i < 36; ++i)
        EXPECT_EQ(BuiltinPresets()[i].name, names[i]);
    // Lookup ignores case, since the mixed-case full name still matches; an unknown name yields
    // nullptr.
    EXPECT_NE(FindBuiltinPreset("LIBX264-Fast"), nullptr);
    EXPECT_EQ(FindBuiltinPreset("libx264-nope"), nullptr);
}

class EveryBuiltinPreset : public ::testing::TestWithParam<std::string> {};

// Each preset goes through the option (vcodec=libx264, vpre=<short name>), then onto a real
// libx264 encoder, which must open with it, both ways the job may hand options over.
TEST_P(EveryBuiltinPreset, OpensALibx264Encoder) {
    const std::string fullName = GetParam();
    // Drops the libx264- prefix, e.g. libx264-fast_firstpass becomes fast_firstpass, because vpre
    // joins the short name to the selected video codec.
    const std::string shortName = fullName.substr(std::string("libx264-").size());
    TOptionState s;
    TFakeOptionJob job(s);
    ClearLog();
    SetOption(s, job, "vcodec", "libx264");
    SetOption(s, job, "vpre", shortName);
    // A preset value the option code rejects shows up as a log line rather than an exception, so
    // the log is searched for it.
    EXPECT_FALSE(LoggedContaining("Invalid value")) << fullName;

    const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
    ASSERT_NE(x264, nullptr);
    // Each context gets the same minimal settings an encoder needs to open; the global-header flag
    // makes libx264 put its SPS into extradata, which SpsProfileLevel reads afterwards.
    auto prepare = [&] {
        avp::CodecContextPtr ctx(avcodec_alloc_context3(x264));
        ctx->width = 320;
        ctx->height = 240;
        ctx->pix_fmt = AV_PIX_FMT_YUV420P;
        ctx->time_base = AVRational{1, 25};
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        return ctx;
    };

    avp::CodecContextPtr applied = prepare();
    // First path: the options are written straight into the context and its private data, and the
    // encoder is then opened with no dictionary.
    ASSERT_EQ(s.generic.ApplyToCodecContext(applied.get(), true), 0) << fullName;
    {
        // The open runs under the shared CodecLock, so it is serialised with the other opens and
        // frees that take the same lock.
        std::lock_guard lk(CodecLock());
        ASSERT_EQ(avcodec_open2(applied.get(), x264, nullptr), 0) << fullName;
    }

    avp::CodecContextPtr withDict = prepare();
    // Second path: the same options as an AVDictionary. avcodec_open2 removes each entry it
    // consumes, so any entry left over is an option the encoder did not take.
    avp::Dict dict = s.generic.CodecDictionary(AVMEDIA_TYPE_VIDEO, true, x264);
    {
        std::lock_guard lk(CodecLock());
        ASSERT_EQ(avcodec_open2(withDict.get(), x264, dict.addr()), 0) << fullName;
    }
    EXPECT_EQ(av_dict_count(dict.get()), 0) << fullName << ": an option the encoder did not take";

    int profile = 0, level = 0;
    ASSERT_TRUE(SpsProfileLevel(applied.get(), profile, level)) << fullName;
    // Profile 66 is Baseline; rfind(prefix, 0) == 0 is a prefix test, so it covers both ipod
    // presets.
    if (shortName == "baseline" || shortName.rfind("ipod", 0) == 0) {
        EXPECT_EQ(profile, 66) << fullName << " must stay Baseline";
    }
    if (shortName == "ipod320") {
        // level_idc is ten times the level, so 13 means level 1.3 and 30 means level 3.0.
        EXPECT_EQ(level, 13);
    }
    if (shortName == "ipod640") {
        EXPECT_EQ(level, 30);
    }
    if (shortName == "main") {
        EXPECT_EQ(profile, 77);
    }
    if (shortName.rfind("lossless", 0) == 0) {
        int64_t qp = -1;
        // Lossless presets must leave libx264's private qp option at 0, which is read back from
        // the applied context's priv_data.
        ASSERT_GE(av_opt_get_int(applied->priv_data, "qp", 0, &qp), 0);
        EXPECT_EQ(qp, 0);
        EXPECT_EQ(profile, 244) << "lossless coding needs the High 4:4:4 Predictive profile";
    }

    // The contexts are also freed under the lock, because freeing an opened encoder closes it.
    std::lock_guard lk(CodecLock());
    applied.reset();
    withDict.reset();
}

// Builds the parameter list from the table itself, so every entry gets its own test instance.
std::vector<std::string> AllNames() {
    std::vector<std::string> names;
    for (const TBuiltinPreset& p : BuiltinPresets())
        names.push_back(p.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Table, EveryBuiltinPreset, ::testing::ValuesIn(AllNames()),
                         [](const auto& info) {
                             std::string n = info.param;
                             for (char& c : n)
                                 if (c == '-')
                                     c = '_';
                             return n;
                         });

class Presets : public ::testing::Test {
protected:
    // All tests share one log, so each test starts with it empty.
    void SetUp() override { ClearLog(); }
    TOptionState s;
    TFakeOptionJob job{s};
};

TEST_F(Presets, VpreFastWithLibx264FindsLibx264Fast) {
    SetOption(s, job, "vcodec", "libx264");
    SetOption(s, job, "vpre", "fast");
    ASSERT_FALSE(s.generic.PrivateOptions().empty());
    // The libx264-fast entry passes preset=fast to the encoder as its first private option and
    // also sets a generic gop size of 250.
    EXPECT_EQ(s.generic.PrivateOptions()[0].first, "preset");
    EXPECT_EQ(s.generic.PrivateOptions()[0].second, "fast");
    EXPECT_EQ(s.generic.CodecOptions(AVMEDIA_TYPE_VIDEO)->gop_size, 250);
}

TEST_F(Presets, AnUnknownPresetNameFails) {
    SetOption(s, job, "vcodec", "libx264");
    EXPECT_EQ(Raised(s, job, "vpre", "fastest"), "Preset \"fastest\" not found");
    // fpre takes a file path, so even a full table name fails when no file of that name exists.
    EXPECT_EQ(Raised(s, job, "fpre", "libx264-fast"), "Preset \"libx264-fast\" not found")
        << "fpre names a file, never the table";
}

TEST_F(Presets, WithoutItsCodecTheShortNameIsNotFound) {
    // With no video codec, the short name has nothing to be prefixed with and is not found, while
    // the full table name resolves on its own.
    EXPECT_EQ(Raised(s, job, "vpre", "fast"), "Preset \"fast\" not found");
    SetOption(s, job, "vpre", "libx264-fast"); // the full name needs no codec
    EXPECT_FALSE(s.generic.PrivateOptions().empty());
}

TEST_F(Presets, APresetFileSetsCodecsAndGenericOptions) {
    TTempFolder dir;
    // The file mixes \r\n, lone \r and \n breaks, blank and space-only lines, spaces around '='
    // and a mixed-case key. All of it must parse: VCodec sets the pending video codec, and g and
    // bf set the generic options.
    const fs::path file = dir.Write("mine.txt", "  \r\nVCodec = mpeg4\r\ng=30\rbf = 2\n\n");
    SetOption(s, job, "fpre", file.string());
    EXPECT_EQ(s.video.codecName, "mpeg4");
    EXPECT_EQ(s.generic.CodecOptions(AVMEDIA_TYPE_VIDEO)->gop_size, 30);
    EXPECT_EQ(s.generic.CodecOptions(AVMEDIA_TYPE_VIDEO)->max_b_frames, 2);
}

TEST_F(Presets, ParseErrorsNameThePresetAndTheLine) {
    TTempFolder dir;
    const std::string empty = dir.Write("empty", "g=30\nbf=\n").string();
    // Each error starts with the file path and quotes the offending line. An empty value or an
    // empty key is a syntax error, while an unknown key (bufsze) or a rejected value (g=many) also
    // shows how the line was split.
    EXPECT_EQ(Raised(s, job, "fpre", empty), empty + ": Invalid syntax: \"bf=\"");
    const std::string nokey = dir.Write("nokey", "=3\n").string();
    EXPECT_EQ(Raised(s, job, "fpre", nokey), nokey + ": Invalid syntax: \"=3\"");
    const std::string unknown = dir.Write("unknown", "g = 30\nbufsze = 10\n").string();
    EXPECT_EQ(Raised(s, job, "fpre", unknown),
              unknown + ": Invalid option or argument: \"bufsze = 10\", parsed as \"bufsze\" = "
                        "\"10\"");
    const std::string refused = dir.Write("refused", "g=many\n").string();
    EXPECT_EQ(Raised(s, job, "fpre", refused),
              refused + ": Invalid option or argument: \"g=many\", parsed as \"g\" = \"many\"");
}

TEST_F(Presets, PresetFoldersAreSearchedWithTheCodecPrefix) {
    TTempFolder dir;
    dir.Write("libx264-mine", "g=77\n");
    ::setenv("KALEONDAT_PRESET_DIR", dir.path.c_str(), 1);
    SetOption(s, job, "vcodec", "libx264");
    // With libx264 as the video codec, vpre=mine is looked up as the file libx264-mine in the
    // preset folders.
    const std::string raised = Raised(s, job, "vpre", "mine");
    ::unsetenv("KALEONDAT_PRESET_DIR");
    EXPECT_EQ(raised, "");
    EXPECT_EQ(s.generic.CodecOptions(AVMEDIA_TYPE_VIDEO)->gop_size, 77);
    // The first folder in the search list is the presets folder under HOME.
    EXPECT_EQ(PresetFolders().front(), std::string(getenv("HOME")) + "/.kaleondat/presets");
}

TEST_F(Presets, ApreUsesTheAudioCodecAndOtherwiseTheSubtitleCodec) {
    TTempFolder dir;
    dir.Write("mp2-voice", "cutoff=8000\n");
    dir.Write("dvdsub-round", "g=5\n");
    ::setenv("KALEONDAT_PRESET_DIR", dir.path.c_str(), 1);
    // apre joins its name to the audio codec (mp2-voice), and spre joins its name to the subtitle
    // codec (dvdsub-round).
    SetOption(s, job, "acodec", "mp2");
    SetOption(s, job, "scodec", "dvdsub");
    const std::string audio = Raised(s, job, "apre", "voice");
    const std::string subtitle = Raised(s, job, "spre", "round");
    ::unsetenv("KALEONDAT_PRESET_DIR");
    EXPECT_EQ(audio, "");
    EXPECT_EQ(subtitle, "");
    // Only the audio preset's effect is checked; the subtitle preset only has to load without an
    // error.
    EXPECT_EQ(s.generic.CodecOptions(AVMEDIA_TYPE_AUDIO)->cutoff, 8000);
}

} // namespace
