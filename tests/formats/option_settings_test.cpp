/*
 * Exercises TOptionSettingsModel. On Show it looks up the preset row for a format code, fills each
 * option column from the row's lists and selected indexes, and writes the output file name into a
 * shared TPendingOutputSettings. Pick changes a selection by item text and can refill dependent
 * lists, while SetEffect and Range adjust the remaining controls. ConfirmOptions turns the current
 * selections into pending engine values or returns a user message. The fixture follows the main
 * window's order: reset the pending settings, show the option window, then pick and confirm.
 */
#include "option_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every source lasts 100 seconds.
struct FixedDuration : IDurationSource {
    // 100 seconds is returned as 100 * 1000000, so the value is in millionths of a second. The
    // trim test relies on this, since its stop time of 00:01:40 is exactly the source's end.
    TDurationResult ReadDuration(const std::string&, const std::string&) override {
        return {TDurationResult::drKnown, 100 * 1000000LL, {}};
    }
};

// The window's state for one add: pending settings reset as the main window does, then the
// option window shown for `code`.
struct OptionsFixture {
    // pending and durations are declared before model so they are built first. The model is
    // constructed from pending and &durations, and every write the tests check is read back
    // through pending.
    TPendingOutputSettings pending;
    FixedDuration durations;
    TOptionSettingsModel model{pending, &durations};

    explicit OptionsFixture(int code, const std::string& source = "/media/in/movie.DAT") {
        Open(code, source);
    }

    void Open(int code, const std::string& source = "/media/in/movie.DAT") {
        // Reset comes first so each showing starts from default pending values, as for a new add;
        // Show then writes the output name from the code's row.
        pending.Reset();
        model.Show({code, source, "/out", {}});
    }

    // Pick finds the column by name and the item by its exact text. The helper fails the test with
    // the model's error text when either lookup misses.
    void Pick(const char* column, const char* item) {
        const TPickResult result = model.Pick(column, item);
        ASSERT_TRUE(result.Ok) << result.Error;
    }

    // The streamed message->Text is evaluated only when the assertion fails, which is only when a
    // message exists, so an empty optional is never dereferenced.
    void Confirm() {
        const auto message = model.ConfirmOptions();
        ASSERT_FALSE(message.has_value()) << message->Text;
    }
};

// The output name is written at Show, before confirming: the source stem plus the row's extension
// in the output folder (/media/in/movie.DAT becomes /out/movie.avi). Confirming with no range
// allowed gives trim start 0, length -1 and mode "NoSelect" (Reset leaves the start at -1). The
// default volume item gives 256.
TEST(OptionSettings, Code1DefaultsGiveTheDivx5Settings) {
    OptionsFixture f(1);
    EXPECT_EQ(f.model.SourceField(), "/media/in/movie.DAT");
    EXPECT_EQ(f.pending.PendingOutputFile, "/out/movie.avi");
    EXPECT_EQ(f.pending.PendingOutputExt, ".avi");
    f.Confirm();
    const TPendingOutputSettings& p = f.pending;
    EXPECT_EQ(p.PendingChannels, "2");
    EXPECT_EQ(p.PendingSampleRate, "44100");
    EXPECT_EQ(p.PendingAudioBitrate, 128000);
    EXPECT_EQ(p.PendingFrameSize, "320*240");
    EXPECT_EQ(p.PendingFrameRate, "25.00");
    EXPECT_EQ(p.PendingAspect, "4:3");
    EXPECT_EQ(p.PendingVideoBitrate, 528000);
    EXPECT_EQ(p.PendingVideoCodec, "mpeg4");
    EXPECT_EQ(p.PendingVideoTag, "DX50");
    EXPECT_EQ(p.PendingAudioCodec, "libmp3lame");
    EXPECT_EQ(p.PendingVolume, "256");
    EXPECT_EQ(p.PendingVideoFilters, "");
    EXPECT_EQ(p.PendingTarget, "");
    EXPECT_EQ(p.PendingNorm, "");
    EXPECT_EQ(p.PendingFormat, "");
    EXPECT_FALSE(p.PendingAudioOnly);
    EXPECT_EQ(p.PendingTrimStart, 0);
    EXPECT_EQ(p.PendingTrimLength, -1);
    EXPECT_EQ(p.TrimMode, "NoSelect");
}

// What the preset fill selects first for the formats with notable defaults.
TEST(OptionSettings, PresetFillSelections) {
    struct Case {
        int code;
        TOptionColumn column;
        const char* text;
        std::size_t items;
    };
    // Each case checks a column's selected text and list length just after Show. A one-item list
    // holding a placeholder marks a column the format does not use, as with the audio-only code
    // 202 across every video column.
    const Case cases[] = {
        {15, ocAudioEncoders, "自动音频编码器", 1},
        {15, ocAudioBitrates, "自动音频比特率", 1},
        {15, ocSampleRates, "自动音频采样率", 1},
        {15, ocFrameSizes, "保持原分辨率", 16},
        {15, ocFrameRates, "保持原帧速率", 12},
        {203, ocAudioEncoders, "AAC音频编码器", 1},
        {19, ocFrameSizes, "720*480", 16},
        {515, ocFrameSizes, "720*480", 16},
        {515, ocSampleRates, "44100", 4},
        {19, ocSampleRates, "44100", 4},
        {20, ocFrameSizes, "480*480", 16},
        {516, ocFrameSizes, "480*480", 16},
        {21, ocFrameSizes, "320*240", 16},
        {517, ocFrameSizes, "320*240", 16},
        {202, ocVideoEncoders, "该格式无视频", 1},
        {202, ocVideoBitrates, "无", 1},
        {202, ocFrameSizes, "无", 1},
        {202, ocFrameRates, "无", 1},
        {202, ocScaleModes, "无", 1},
        {209, ocChannels, "单声道", 1},
        {209, ocSampleRates, "8000", 1},
        {210, ocAudioBitrates, "7.4", 8},
        {501, ocVolumes, "音量保持不变", 28},
        {5, ocFrameSizes, "720*480  (标清SD格式)", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " " << OptionColumnName(c.column));
        OptionsFixture f(c.code);
        EXPECT_EQ(f.model.List(c.column).Text(), c.text);
        EXPECT_EQ(f.model.List(c.column).Items.size(), c.items);
    }
}

// For the row covering codes 1–3, the Mjpeg encoder swaps the bit-rate column to a 15-item list
// preselected at 3000 kbps (3000000 after confirming). An XviD encoder restores the 8-item list at
// 528 kbps. bitrates is a reference taken once, so these checks read whatever the model holds in
// that same list object after each pick.
TEST(OptionSettings, MjpegRefillsTheBitrateListOnCodes1To3Only) {
    for (int code : {1, 2, 3}) {
        SCOPED_TRACE(code);
        OptionsFixture f(code);
        f.Pick("VideoEncoders", "Mjpeg 视频压缩器");
        const TOptionList& bitrates = f.model.List(ocVideoBitrates);
        EXPECT_EQ(bitrates.Items.size(), 15u);
        EXPECT_EQ(bitrates.Text(), "3000 kbps(高质量)");
        f.Confirm();
        EXPECT_EQ(f.pending.PendingVideoCodec, "mjpeg");
        EXPECT_EQ(f.pending.PendingVideoTag, "");
        EXPECT_EQ(f.pending.PendingVideoBitrate, 3000000);

        // Switching back also shows the tag following the encoder: Mjpeg writes an empty tag, XviD
        // writes "XVID".
        f.Pick("VideoEncoders", "XviD 视频压缩器1");
        EXPECT_EQ(bitrates.Items.size(), 8u);
        EXPECT_EQ(bitrates.Text(), "528 kbps(中等质量)");
        f.Confirm();
        EXPECT_EQ(f.pending.PendingVideoCodec, "mpeg4");
        EXPECT_EQ(f.pending.PendingVideoTag, "XVID");
        EXPECT_EQ(f.pending.PendingVideoBitrate, 528000);
    }
    // Code 100 has the same encoder names but keeps its own bit rate list.
    OptionsFixture f(100);
    // The 11 items and the 1000 kbps selection are code 100's own list, left unchanged by this
    // encoder pick.
    f.Pick("VideoEncoders", "H264/AVC高清视频压缩器");
    EXPECT_EQ(f.model.List(ocVideoBitrates).Items.size(), 11u);
    EXPECT_EQ(f.model.List(ocVideoBitrates).Text(), "1000 kbps(高质量)");
}

// On codes 100 and 101, the Divx encoder swaps the frame sizes to four items at 176*144 and
// confirms as msmpeg4. XviD 2 swaps to an 11-item list starting at 112*96, still showing 176*144.
// A later pick of 320*240 survives the H.264 choice, which confirms as libx264.
TEST(OptionSettings, DivxRefillsTheSizeListOnCodes100And101) {
    for (int code : {100, 101}) {
        SCOPED_TRACE(code);
        OptionsFixture f(code);
        f.Pick("VideoEncoders", "Divx 视频压缩器");
        const TOptionList& sizes = f.model.List(ocFrameSizes);
        EXPECT_EQ(sizes.Items,
                  (std::vector<std::string>{"128*96", "176*144", "352*288", "740*567"}));
        EXPECT_EQ(sizes.Text(), "176*144");
        f.Confirm();
        EXPECT_EQ(f.pending.PendingVideoCodec, "msmpeg4");
        EXPECT_EQ(f.pending.PendingFrameSize, "176*144");

        f.Pick("VideoEncoders", "XviD 视频压缩器2");
        EXPECT_EQ(sizes.Items.size(), 11u);
        EXPECT_EQ(sizes.Items.front(), "112*96");
        EXPECT_EQ(sizes.Text(), "176*144");
        f.Pick("FrameSizes", "320*240");
        // H.264 leaves whatever size list is showing.
        f.Pick("VideoEncoders", "H264/AVC高清视频压缩器");
        EXPECT_EQ(sizes.Items.size(), 11u);
        EXPECT_EQ(sizes.Text(), "320*240");
        f.Confirm();
        EXPECT_EQ(f.pending.PendingVideoCodec, "libx264");
        EXPECT_EQ(f.pending.PendingFrameSize, "320*240");
    }
}

// Code 209 puts the model in audio mode: video columns and effects are disabled, and both
// SetEffect and Pick on a video column refuse. AMR rates are picked by their decimal text and
// confirmed as that value times 1000 (7.4 becomes 7400, 12.2 becomes 12200). Unused video fields
// are written empty and the video bit rate as -1000, not Reset's -1. The source's .mp3 is replaced
// by the row's .amr.
TEST(OptionSettings, AmrRowIsAudioOnlyWithDecimalBitrates) {
    OptionsFixture f(209, "/media/in/song.mp3");
    EXPECT_TRUE(f.model.AudioMode());
    EXPECT_FALSE(f.model.List(ocVideoEncoders).Enabled);
    EXPECT_FALSE(f.model.List(ocScaleModes).Enabled);
    EXPECT_TRUE(f.model.List(ocAudioBitrates).Enabled);
    EXPECT_FALSE(f.model.EffectsEnabled());
    EXPECT_FALSE(f.model.SetEffect(veNegate, true));
    EXPECT_FALSE(f.model.Pick("VideoEncoders", "该格式无视频").Ok);
    EXPECT_EQ(f.pending.PendingOutputFile, "/out/song.amr");

    f.Confirm();
    const TPendingOutputSettings& p = f.pending;
    EXPECT_EQ(p.PendingAudioBitrate, 7400);
    EXPECT_EQ(p.PendingChannels, "1");
    EXPECT_EQ(p.PendingSampleRate, "8000");
    EXPECT_TRUE(p.PendingAudioOnly);
    EXPECT_EQ(p.PendingVideoCodec, "");
    EXPECT_EQ(p.PendingVideoBitrate, -1000);
    EXPECT_EQ(p.PendingFrameSize, "");
    EXPECT_EQ(p.PendingFrameRate, "");
    EXPECT_EQ(p.PendingAspect, "");
    EXPECT_EQ(p.PendingAudioCodec, "libopencore_amrnb");

    const std::pair<const char*, int> rates[] = {{"4.75", 4750}, {"5.15", 5150},  {"5.9", 5900},
                                                 {"7.95", 7950}, {"10.2", 10200}, {"12.2", 12200}};
    for (const auto& [item, bits] : rates) {
        f.Pick("AudioBitrates", item);
        f.Confirm();
        EXPECT_EQ(f.pending.PendingAudioBitrate, bits) << item;
    }
}

// After the AMR output name and extension are copied into the AWB pending settings, the whole
// confirmed structs must compare equal. The two rows may therefore differ only in name, extension
// and encoder item text.
TEST(OptionSettings, Awb210DiffersFromAmrOnlyInExtensionAndEncoderItem) {
    OptionsFixture amr(209, "/media/in/song.mp3");
    OptionsFixture awb(210, "/media/in/song.mp3");
    EXPECT_EQ(awb.pending.PendingOutputFile, "/out/song.awb");
    EXPECT_EQ(awb.model.List(ocAudioEncoders).Text(), "AWB音频编码器");
    awb.pending.PendingOutputFile = amr.pending.PendingOutputFile;
    awb.pending.PendingOutputExt = amr.pending.PendingOutputExt;
    amr.Confirm();
    awb.Confirm();
    EXPECT_EQ(awb.pending, amr.pending);
}

// Code 515 carries disc target "dvd". Confirming with the NTSC encoder writes target and norm,
// inserts "_NTSC" before the extension, clears every field the disc standard fixes and sets both
// bit rates to -1000. The 50% volume item gives 384, which is 256 × 1.5.
TEST(OptionSettings, DiscEncodersDropWhatTheDiscStandardFixes) {
    OptionsFixture f(515);
    EXPECT_EQ(f.model.DiscTarget(), "dvd");
    EXPECT_EQ(f.model.List(ocFrameSizes).Text(), "720*480");
    EXPECT_EQ(f.model.List(ocSampleRates).Text(), "44100");
    f.Pick("VideoEncoders", "NTSC_DVD视频压缩器");
    f.Pick("Volumes", "音量增加50%");
    f.Confirm();
    const TPendingOutputSettings& p = f.pending;
    EXPECT_EQ(p.PendingTarget, "dvd");
    EXPECT_EQ(p.PendingNorm, "NTSC");
    EXPECT_EQ(p.PendingOutputFile, "/out/movie_NTSC.mpg");
    EXPECT_EQ(p.PendingOutputExt, ".mpg");
    EXPECT_EQ(p.PendingFrameSize, "");
    EXPECT_EQ(p.PendingFrameRate, "");
    EXPECT_EQ(p.PendingAspect, "");
    EXPECT_EQ(p.PendingChannels, "");
    EXPECT_EQ(p.PendingSampleRate, "");
    EXPECT_EQ(p.PendingVideoBitrate, -1000);
    EXPECT_EQ(p.PendingAudioBitrate, -1000);
    EXPECT_EQ(p.PendingVideoCodec, "");
    // Set again from the lists after the disc step.
    EXPECT_EQ(p.PendingAudioCodec, "libmp3lame");
    EXPECT_EQ(p.PendingVolume, "384");

    // A second confirmation derives the name from the preset's name, not from "_NTSC.mpg".
    f.Pick("VideoEncoders", "PAL_DVD视频压缩器");
    f.Confirm();
    EXPECT_EQ(f.pending.PendingOutputFile, "/out/movie_PAL.mpg");
    EXPECT_EQ(f.pending.PendingNorm, "PAL");

    // Codes 516, 517 and 21 confirm at their defaults with norm PAL and a "_PAL" name. Code 21,
    // from the third tab, shares 517's vcd target.
    const std::pair<int, const char*> discs[] = {{516, "svcd"}, {517, "vcd"}, {21, "vcd"}};
    for (const auto& [code, target] : discs) {
        OptionsFixture d(code);
        d.Confirm();
        EXPECT_EQ(d.pending.PendingTarget, target) << code;
        EXPECT_EQ(d.pending.PendingNorm, "PAL") << code;
        EXPECT_EQ(d.pending.PendingOutputFile, "/out/movie_PAL.mpg") << code;
    }
}

// The chain joins the ticked effects with commas in the order hflip, vflip, negate, skipping
// unticked ones. For example, hflip with negate gives "hflip,negate", and no ticks give an empty
// chain.
TEST(OptionSettings, EffectsJoinInFixedOrder) {
    struct Case {
        bool hflip, vflip, negate;
        const char* chain;
    };
    const Case cases[] = {{false, false, false, ""},
                          {false, false, true, "negate"},
                          {true, false, true, "hflip,negate"},
                          {true, true, true, "hflip,vflip,negate"},
                          {false, true, false, "vflip"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chain);
        OptionsFixture f(501);
        f.model.SetEffect(veHFlip, c.hflip);
        f.model.SetEffect(veVFlip, c.vflip);
        f.model.SetEffect(veNegate, c.negate);
        // A refused range first: the second "确定" must give the same chain, not a doubled one.
        f.model.Range().SetAllowed(true);
        // With the range allowed, a stop of 00:00:00 cannot follow the start, so the confirmation
        // is refused. The chain is already written by then because the range is checked last.
        f.model.Range().Stop = {"00", "00", "00"};
        ASSERT_TRUE(f.model.ConfirmOptions().has_value());
        EXPECT_EQ(f.pending.PendingVideoFilters, c.chain);
        f.model.Range().SetAllowed(false);
        // After the range is turned off, the second confirmation must rebuild the chain from the
        // ticks and give the same text as the first.
        f.Confirm();
        EXPECT_EQ(f.pending.PendingVideoFilters, c.chain);
    }
}

// Show clears the effect ticks, the filter chain and the video tag left by an earlier
// confirmation, and renames the output after the new source (other.avi becomes /out/other.avi),
// even with no Reset in between.
TEST(OptionSettings, ShowingAgainUnticksEffectsAndEmptiesFilterAndTag) {
    OptionsFixture f(1);
    f.model.SetEffect(veVFlip, true);
    f.Confirm();
    EXPECT_EQ(f.pending.PendingVideoFilters, "vflip");
    EXPECT_EQ(f.pending.PendingVideoTag, "DX50");
    f.model.Show({2, "/media/in/other.avi", "/out", {}});
    EXPECT_FALSE(f.model.Effect(veVFlip));
    EXPECT_EQ(f.pending.PendingVideoFilters, "");
    EXPECT_EQ(f.pending.PendingVideoTag, "");
    EXPECT_EQ(f.pending.PendingOutputFile, "/out/other.avi");
}

// Code 522 starts with mpeg4 (no tag) at 128000, 176*144 at 12 frames, and audio of libfaac at
// 12000, 8000 Hz, one channel. Picking the H263 encoder and "8 kbps" confirms as h263 at 8000.
TEST(OptionSettings, ThreeGpEncodersAndPhoneAudio) {
    OptionsFixture f(522);
    f.Confirm();
    EXPECT_EQ(f.pending.PendingVideoCodec, "mpeg4");
    EXPECT_EQ(f.pending.PendingVideoTag, "");
    EXPECT_EQ(f.pending.PendingVideoBitrate, 128000);
    EXPECT_EQ(f.pending.PendingFrameSize, "176*144");
    EXPECT_EQ(f.pending.PendingFrameRate, "12");
    EXPECT_EQ(f.pending.PendingAudioCodec, "libfaac");
    EXPECT_EQ(f.pending.PendingAudioBitrate, 12000);
    EXPECT_EQ(f.pending.PendingSampleRate, "8000");
    EXPECT_EQ(f.pending.PendingChannels, "1");
    EXPECT_EQ(f.pending.PendingOutputFile, "/out/movie.3gp");
    f.Pick("VideoEncoders", "H263高清视频压缩器");
    f.Pick("VideoBitrates", "8 kbps");
    f.Confirm();
    EXPECT_EQ(f.pending.PendingVideoCodec, "h263");
    EXPECT_EQ(f.pending.PendingVideoBitrate, 8000);
}

// Code 504 confirms with both codec fields empty, while the bit rate and sample rate still come
// from the lists.
TEST(OptionSettings, VobWritesNoCodecs) {
    OptionsFixture f(504);
    f.Confirm();
    EXPECT_EQ(f.pending.PendingVideoCodec, "");
    EXPECT_EQ(f.pending.PendingAudioCodec, "");
    EXPECT_EQ(f.pending.PendingOutputFile, "/out/movie.vob");
    EXPECT_EQ(f.pending.PendingVideoBitrate, 1200000);
    EXPECT_EQ(f.pending.PendingSampleRate, "44100");
}

// Code 15 confirms the audio codec and sample rate as "AUTO" and the audio bit rate as -1000. It
// writes no frame size or rate; only the video codec is set, as rv10.
TEST(OptionSettings, RmRowLeavesAudioToTheEngineAndKeepsTheSource) {
    OptionsFixture f(15);
    f.Confirm();
    EXPECT_EQ(f.pending.PendingAudioCodec, "AUTO");
    EXPECT_EQ(f.pending.PendingAudioBitrate, -1000);
    EXPECT_EQ(f.pending.PendingSampleRate, "AUTO");
    EXPECT_EQ(f.pending.PendingFrameSize, "");
    EXPECT_EQ(f.pending.PendingFrameRate, "");
    EXPECT_EQ(f.pending.PendingVideoCodec, "rv10");
}

// Code 17 sets PendingFormat to "mov" already at Show and keeps it on confirm, with no video
// codec. On code 23 the second ASF audio encoder confirms as wmav1 with container "asf". Device
// rows name the file with FileExt (.mp4) while OutputExt carries the type (.psp.mp4, .ipod.mp4). A
// bit-rate item with a space before its bracket still gives 192000.
TEST(OptionSettings, ContainerAsfAndOutputTypes) {
    OptionsFixture mov(17);
    EXPECT_EQ(mov.pending.PendingFormat, "mov");
    mov.Confirm();
    EXPECT_EQ(mov.pending.PendingFormat, "mov");
    EXPECT_EQ(mov.pending.PendingVideoCodec, "");
    EXPECT_EQ(mov.pending.PendingAudioCodec, "libfaac");

    OptionsFixture asf(23);
    asf.Pick("AudioEncoders", "ASF音频编码器2");
    asf.Confirm();
    EXPECT_EQ(asf.pending.PendingVideoCodec, "msmpeg4");
    EXPECT_EQ(asf.pending.PendingFormat, "asf");
    EXPECT_EQ(asf.pending.PendingAudioCodec, "wmav1");

    OptionsFixture psp(4);
    EXPECT_EQ(psp.pending.PendingOutputFile, "/out/movie.mp4");
    EXPECT_EQ(psp.pending.PendingOutputExt, ".psp.mp4");
    psp.Confirm();
    // The note after the size is kept whole.
    EXPECT_EQ(psp.pending.PendingFrameSize, "320*240 (PSP所有固件版本适用)");
    EXPECT_EQ(psp.pending.PendingVideoBitrate, 512000);

    OptionsFixture ipod(8);
    EXPECT_EQ(ipod.pending.PendingOutputExt, ".ipod.mp4");
    ipod.Pick("VideoBitrates", "192 kbps (超低质量)");
    ipod.Confirm();
    EXPECT_EQ(ipod.pending.PendingVideoBitrate, 192000);
}

// Leaving an audio format for a video format re-enables the video controls and forgets the
// previous format's disc target and container.
TEST(OptionSettings, ModeAndFormatStateFollowEachShowing) {
    OptionsFixture f(202);
    EXPECT_TRUE(f.model.AudioMode());
    f.Open(19);
    EXPECT_FALSE(f.model.AudioMode());
    EXPECT_TRUE(f.model.List(ocVideoEncoders).Enabled);
    EXPECT_TRUE(f.model.EffectsEnabled());
    EXPECT_EQ(f.model.DiscTarget(), "dvd");
    f.model.Show({17, "/media/in/movie.DAT", "/out", {}});
    EXPECT_EQ(f.model.DiscTarget(), "");
    EXPECT_EQ(f.pending.PendingFormat, "mov");
    // Show alone, without Reset, clears PendingFormat for code 18, whose row has no container.
    f.model.Show({18, "/media/in/movie.DAT", "/out", {}});
    EXPECT_EQ(f.pending.PendingFormat, "");
}

// Only each row's first code is shown. Video rows whose first code lies in 100–110 or 113–119
// start in the 16:9 mode, other video rows in 4:3, and audio-only rows show the placeholder.
TEST(OptionSettings, ScaleModeStartsWideOnDeviceRows) {
    for (const TFormatPreset& row : PresetTable()) {
        OptionsFixture f(row.FirstCode);
        const std::string mode = f.model.List(ocScaleModes).Text();
        const int code = row.FirstCode;
        if (row.AudioOnly) {
            EXPECT_EQ(mode, "无") << code;
        } else if ((code >= 100 && code <= 110) || (code >= 113 && code <= 119)) {
            EXPECT_EQ(mode, "宽屏视频16:9模式") << code;
        } else {
            EXPECT_EQ(mode, "普通视频4:3模式") << code;
        }
    }
}

// Every format confirms at its defaults, with the output named after the row.
TEST(OptionSettings, EveryCodeConfirmsAtItsDefaults) {
    // Every code in every row's range is shown and confirmed. The source clip.name.avi has two
    // dots, and only the last extension is replaced. Disc rows are skipped in the name check
    // because confirmation adds a norm suffix. The volume is 256 because every row preselects item
    // 10 of the volume list. No confirmed bit rate may stay at Reset's -1.
    for (const TFormatPreset& row : PresetTable()) {
        for (int code = row.FirstCode; code <= row.LastCode; ++code) {
            SCOPED_TRACE(code);
            OptionsFixture f(code, "/media/in/clip.name.avi");
            f.Confirm();
            EXPECT_EQ(f.pending.PendingOutputExt, row.OutputType);
            if (row.DiscTarget.empty()) {
                EXPECT_EQ(f.pending.PendingOutputFile, "/out/clip.name" + std::string(row.FileExt));
            }
            EXPECT_EQ(f.pending.PendingAudioOnly, row.AudioOnly);
            EXPECT_EQ(f.pending.PendingTarget, row.DiscTarget);
            EXPECT_EQ(f.pending.PendingVolume, "256");
            EXPECT_NE(f.pending.PendingAudioBitrate, -1);
            EXPECT_NE(f.pending.PendingVideoBitrate, -1);
        }
    }
}

// This model is built without a duration source. Code 499 has no row, so every column stays empty
// and the earlier output name and extension are untouched. Confirmation fails with a message about
// an empty text not being an integer, and Pick finds no item.
TEST(OptionSettings, CodeWithoutRowLeavesListsEmptyAndCannotConfirm) {
    TPendingOutputSettings pending;
    TOptionSettingsModel model(pending);
    pending.PendingOutputFile = "/out/earlier.avi";
    pending.PendingOutputExt = ".avi";
    model.Show({499, "/media/in/movie.DAT", "/out", {}});
    for (TOptionColumn column : AllOptionColumns()) {
        EXPECT_TRUE(model.List(column).Items.empty()) << OptionColumnName(column);
    }
    EXPECT_EQ(pending.PendingOutputFile, "/out/earlier.avi");
    EXPECT_EQ(pending.PendingOutputExt, ".avi");
    const auto message = model.ConfirmOptions();
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->Text, "'' is not a valid integer value");
    EXPECT_FALSE(model.Pick("VideoEncoders", "Divx 5 视频压缩器").Ok);
}

// Each volume item scales 256: 10% less gives 230.4 → 230, 90% less 25.6 → 26, 10% more 281.6 →
// 282, 90% more 486.4 → 486. The "1.5倍" item gives 640 (256 × 2.5) and "7倍" gives 2048 (256 × 8).
// Silence gives 0.
TEST(OptionSettings, VolumeItemsMapToTheEngineScale) {
    const std::pair<const char*, const char*> cases[] = {
        {"无声音", "0"},         {"音量降低90%", "26"},  {"音量降低10%", "230"},
        {"音量增加10%", "282"},  {"音量增加90%", "486"}, {"音量增加1.5倍", "640"},
        {"音量增加7倍", "2048"},
    };
    OptionsFixture f(501);
    for (const auto& [item, volume] : cases) {
        f.Pick("Volumes", item);
        f.Confirm();
        EXPECT_EQ(f.pending.PendingVolume, volume) << item;
    }
}

// An unknown column's error lists the column names, starting "VideoEncoders, VideoBitrates". An
// unknown item's error lists the column's items in quotes. Items must match exactly, so "MPEG4
// 视频压缩器" with its space fails on the 3GP list, and the failed pick keeps the old selection. A
// lowercase column name is accepted, and UserSelect refuses index 1 on a one-item list.
TEST(OptionSettings, PickByNameReportsTheValidChoices) {
    OptionsFixture f(522);
    TPickResult result = f.model.Pick("NoSuchColumn", "x");
    EXPECT_FALSE(result.Ok);
    EXPECT_NE(result.Error.find("VideoEncoders, VideoBitrates"), std::string::npos);

    result = f.model.Pick("VideoEncoders", "MPEG4 视频压缩器"); // the 3GP list has no space
    EXPECT_FALSE(result.Ok);
    EXPECT_NE(result.Error.find("\"MPEG4视频压缩器\", \"XviD 视频压缩器1\""), std::string::npos);
    EXPECT_EQ(f.model.List(ocVideoEncoders).Text(), "MPEG4视频压缩器");

    EXPECT_TRUE(f.model.Pick("channels", "单声道").Ok);
    EXPECT_EQ(f.model.ValidItems(ocChannels), (std::vector<std::string>{"单声道"}));
    EXPECT_FALSE(f.model.UserSelect(ocChannels, 1));
}

// A start of 5 s with a stop of 1 s is refused with a message. The volume and codec are already
// written because the range step comes last, and TrimMode is left "". With the stop at 00:01:40,
// the source's full 100 s, the start is 5000 and the length 100000 - 5000 = 95000, in mode
// "Select".
TEST(OptionSettings, RangeIsTheLastStepAndARefusalKeepsTheRest) {
    OptionsFixture f(501);
    f.model.Range().SetAllowed(true);
    f.model.Range().Start = {"00", "00", "05"};
    f.model.Range().Stop = {"00", "00", "01"};
    f.Pick("Volumes", "无声音");
    const auto message = f.model.ConfirmOptions();
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->Text, "截取时间设置错误，不允许起始时间大于等于停止时间！");
    EXPECT_EQ(f.pending.PendingVolume, "0");
    EXPECT_EQ(f.pending.PendingVideoCodec, "mpeg4");
    EXPECT_EQ(f.pending.TrimMode, "");

    f.model.Range().Stop = {"00", "01", "40"};
    f.Confirm();
    EXPECT_EQ(f.pending.PendingTrimStart, 5000);
    EXPECT_EQ(f.pending.PendingTrimLength, 95000);
    EXPECT_EQ(f.pending.TrimMode, "Select");
}

} // namespace

namespace {

// Reset makes the settings equal a default-constructed value except for TrimMode, which it keeps.
// That leaves the volume at "256", both bit rates, trim start and trim length at -1, and the audio
// flag off.
TEST(PendingOutputSettings, ResetRestoresEverythingButTheTrimMode) {
    TPendingOutputSettings pending;
    pending.PendingOutputFile = "/out/a.avi";
    pending.PendingVolume = "0";
    pending.PendingVideoBitrate = 528000;
    pending.PendingAudioOnly = true;
    pending.PendingTrimStart = 5;
    pending.TrimMode = "Select";
    pending.Reset();
    TPendingOutputSettings expected;
    expected.TrimMode = "Select";
    EXPECT_EQ(pending, expected);
    EXPECT_EQ(pending.PendingVolume, "256");
    EXPECT_EQ(pending.PendingVideoBitrate, -1);
    EXPECT_EQ(pending.PendingAudioBitrate, -1);
    EXPECT_EQ(pending.PendingTrimStart, -1);
    EXPECT_EQ(pending.PendingTrimLength, -1);
    EXPECT_FALSE(pending.PendingAudioOnly);
}

} // namespace
