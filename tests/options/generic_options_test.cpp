/*
 * Tests the generic option store in TOptionState, which takes options such as g, cutoff or fflags
 * by name and routes them to the library's codec, format and scaler option tables. A codec option
 * is set on each per-kind context whose kind the option belongs to, a value the table refuses is
 * logged and not kept, and an unknown name is dropped without a message. Accepted options are
 * remembered, so ApplyToCodecContext, ApplyToFormatContext and the dictionary builders can put
 * them on contexts created later, including private options of the chosen encoder or muxer.
 */
#include "option_dispatcher.h"

#include "ff_loader.h"
#include "ff_logger.h"
#include "test_support.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <gtest/gtest.h>

namespace {

class GenericOptions : public ::testing::Test {
protected:
    void SetUp() override { ClearLog(); }
    TOptionState s;
    TFakeOptionJob job{s};
};

std::string PrivateText(void* obj, const char* name) {
    uint8_t* text = nullptr;
    if (av_opt_get(obj, name, 0, &text) < 0)
        return "<none>";
    std::string result(reinterpret_cast<char*>(text));
    av_free(text);
    return result;
}

// Unknown names leave no log line and nothing remembered, and calling Set directly reports
// Unknown.
TEST_F(GenericOptions, AnOptionNoTableKnowsIsIgnoredWithoutAMessage) {
    SetOption(s, job, "bufsze", "1000");      // a misspelt codec option
    SetOption(s, job, "no_such_option", "1"); // nothing like it anywhere
    EXPECT_TRUE(LoggedLines().empty());
    EXPECT_TRUE(s.generic.Remembered().empty());
    EXPECT_TRUE(s.generic.PrivateOptions().empty());
    EXPECT_EQ(s.generic.Set("bufsze", "1000"), TGenericResult::Unknown);
}

// The value is checked against the option's table, so abc is refused for g, gop_size keeps 12 and
// nothing is remembered.
TEST_F(GenericOptions, ARefusedValueOfAKnownOptionLogsTheRefusedValueLine) {
    SetOption(s, job, "g", "abc");
    EXPECT_TRUE(Logged("Invalid value \"abc\" for option \"g\"", llError));
    EXPECT_EQ(s.generic.CodecOptions(AVMEDIA_TYPE_VIDEO)->gop_size, 12);
    EXPECT_TRUE(s.generic.Remembered().empty());
}

// Whitespace around name and value is stripped before the lookup; if either is then empty, Set
// returns Empty and changes nothing.
TEST_F(GenericOptions, NameAndValueAreTrimmedAndEmptyOnesDoNothing) {
    EXPECT_EQ(s.generic.Set("  g ", " 30 "), TGenericResult::Set);
    EXPECT_EQ(s.generic.CodecOptions(AVMEDIA_TYPE_VIDEO)->gop_size, 30);
    EXPECT_EQ(s.generic.Set("g", "  "), TGenericResult::Empty);
    EXPECT_EQ(s.generic.Set(" ", "1"), TGenericResult::Empty);
}

// Each media kind has its own context; g reaches video and the DATA context but not audio, cutoff
// only audio, and the untouched SUBTITLE context keeps rc_max_rate 0.
TEST_F(GenericOptions, CodecOptionsGoOnlyToTheContextsOfTheirKind) {
    SetOption(s, job, "g", "30");            // video only (and the any-kind contexts)
    SetOption(s, job, "cutoff", "15000");    // audio only
    SetOption(s, job, "maxrate", "1000000"); // video and audio
    EXPECT_EQ(s.generic.CodecOptions(AVMEDIA_TYPE_VIDEO)->gop_size, 30);
    EXPECT_EQ(s.generic.CodecOptions(AVMEDIA_TYPE_AUDIO)->gop_size, 12);
    EXPECT_EQ(s.generic.CodecOptions(AVMEDIA_TYPE_DATA)->gop_size, 30);
    EXPECT_EQ(s.generic.CodecOptions(AVMEDIA_TYPE_AUDIO)->cutoff, 15000);
    EXPECT_EQ(s.generic.CodecOptions(AVMEDIA_TYPE_VIDEO)->cutoff, 0);
    EXPECT_EQ(s.generic.CodecOptions(AVMEDIA_TYPE_VIDEO)->rc_max_rate, 1000000);
    EXPECT_EQ(s.generic.CodecOptions(AVMEDIA_TYPE_AUDIO)->rc_max_rate, 1000000);
    EXPECT_EQ(s.generic.CodecOptions(AVMEDIA_TYPE_SUBTITLE)->rc_max_rate, 0);
}

// fflags goes to the format options and sws_flags to the scaler flags, where bilinear reads as 2.
// FormatDictionary holds only the one format option that was set, and applying it to a new format
// context reproduces the flag.
TEST_F(GenericOptions, FormatThenScalerOptions) {
    SetOption(s, job, "fflags", "+genpts");
    SetOption(s, job, "sws_flags", "bilinear");
    EXPECT_TRUE(s.generic.FormatOptions()->flags & AVFMT_FLAG_GENPTS);
    EXPECT_EQ(s.generic.ScalerFlags(), 2);
    avp::Dict input = s.generic.FormatDictionary(false, nullptr);
    EXPECT_EQ(av_dict_count(input.get()), 1);
    avp::OutputFormatPtr later(avformat_alloc_context());
    ASSERT_GE(av_opt_set_dict(later.get(), input.addr()), 0);
    EXPECT_TRUE(later->flags & AVFMT_FLAG_GENPTS);
}

// A name no table knows is retried without its first letter on the kind that letter names, so vg
// sets g on video only and atrellis sets trellis on audio only.
TEST_F(GenericOptions, PrefixRetrySetsTheRestOnThatKind) {
    SetOption(s, job, "vg", "40");
    SetOption(s, job, "atrellis", "1");
    EXPECT_EQ(s.generic.CodecOptions(AVMEDIA_TYPE_VIDEO)->gop_size, 40);
    EXPECT_EQ(s.generic.CodecOptions(AVMEDIA_TYPE_AUDIO)->trellis, 1);
    EXPECT_EQ(s.generic.CodecOptions(AVMEDIA_TYPE_VIDEO)->trellis, 0);
}

// Options are kept with their kind: applying to a video encoder context takes g and the libx264
// private preset but not the audio rate from ab, and the audio context gets that rate but not the
// GOP. The video dictionary holds exactly the two video and private entries.
TEST_F(GenericOptions, RememberedOptionsGoOntoContextsOpenedLater) {
    SetOption(s, job, "vcodec", "libx264");
    SetOption(s, job, "g", "30");
    SetOption(s, job, "ab", "64000");
    SetOption(s, job, "preset", "veryfast"); // a private option of libx264
    ASSERT_EQ(s.generic.PrivateOptions().size(), 1u);

    const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
    ASSERT_NE(x264, nullptr);
    avp::CodecContextPtr video(avcodec_alloc_context3(x264));
    EXPECT_EQ(s.generic.ApplyToCodecContext(video.get(), true), 0);
    EXPECT_EQ(video->gop_size, 30);
    EXPECT_EQ(video->bit_rate, 0) << "the audio rate must not reach a video encoder";
    EXPECT_EQ(PrivateText(video->priv_data, "preset"), "veryfast");

    const AVCodec* mp2 = avcodec_find_encoder_by_name("mp2");
    avp::CodecContextPtr audio(avcodec_alloc_context3(mp2));
    EXPECT_EQ(s.generic.ApplyToCodecContext(audio.get(), true), 0);
    EXPECT_EQ(audio->bit_rate, 64000);
    EXPECT_NE(audio->gop_size, 30);

    avp::Dict dict = s.generic.CodecDictionary(AVMEDIA_TYPE_VIDEO, true, x264);
    EXPECT_EQ(av_dict_count(dict.get()), 2);
    EXPECT_STREQ(av_dict_get(dict.get(), "g", nullptr, 0)->value, "30");
    EXPECT_STREQ(av_dict_get(dict.get(), "preset", nullptr, 0)->value, "veryfast");
}

// Private options are checked against the chosen encoder's table too, so heavy is refused and not
// remembered while simple is kept.
TEST_F(GenericOptions, PrivateOptionValuesAreCheckedToo) {
    SetOption(s, job, "vcodec", "libx264");
    SetOption(s, job, "weightp", "heavy");
    EXPECT_TRUE(Logged("Invalid value \"heavy\" for option \"weightp\"", llError));
    EXPECT_TRUE(s.generic.PrivateOptions().empty());
    SetOption(s, job, "weightp", "simple");
    ASSERT_EQ(s.generic.PrivateOptions().size(), 1u);
    EXPECT_EQ(s.generic.PrivateOptions()[0].second, "simple");
}

// movflags belongs to the mp4 muxer's private options, so it is applied to priv_data of an output
// context created after the option was set.
TEST_F(GenericOptions, MuxerOptionsReachTheOutputContext) {
    SetOption(s, job, "movflags", "+faststart");
    AVFormatContext* raw = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&raw, nullptr, "mp4", nullptr), 0);
    avp::OutputFormatPtr out(raw);
    EXPECT_EQ(s.generic.ApplyToFormatContext(out.get(), true), 0);
    int64_t flags = 0;
    ASSERT_GE(av_opt_get_int(out->priv_data, "movflags", 0, &flags), 0);
    EXPECT_TRUE(flags & (1 << 7)) << "faststart";
}

// A non-zero debug value raises the logger to llDebug and 0 leaves it alone; the level is put back
// to llInfo for the tests that follow.
TEST_F(GenericOptions, DebugOptionSwitchesTheLogRouterToDebug) {
    TFFLogger* logger = TFFLogger::Instance();
    ASSERT_NE(logger, nullptr);
    logger->SetLogLevel(llInfo);
    SetOption(s, job, "debug", "0");
    EXPECT_EQ(logger->LogLevel(), llInfo);
    SetOption(s, job, "debug", "mb_type");
    EXPECT_EQ(logger->LogLevel(), llDebug);
    logger->SetLogLevel(llInfo);
}

// loglevel takes a level name and sets the logger's level directly.
TEST_F(GenericOptions, LoglevelOptionSetsTheRouter) {
    TFFLogger* logger = TFFLogger::Instance();
    SetOption(s, job, "loglevel", "warning");
    EXPECT_EQ(logger->LogLevel(), llWarning);
    SetOption(s, job, "loglevel", "info");
    EXPECT_EQ(logger->LogLevel(), llInfo);
}

} // namespace
