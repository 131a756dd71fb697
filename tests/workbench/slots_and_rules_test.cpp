// The slot table and the adding rules as plain data: slot states after takes, releases, moves
// and clearing; the input record, output names, settings mapping, codec and range rules.

#include "add_rules.h"
#include "slot_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace {

// Builds an input record with only FileName set and every other field at the type's default.
TInputOptions In(const std::string& name) {
    TInputOptions in;
    in.FileName = name;
    return in;
}

TOutputOptions OutRec(const std::string& name) {
    TOutputOptions out;
    out.FileName = name;
    return out;
}

// Checks every slot from from to to, both ends included; the index is streamed so a failure names
// the slot.
void ExpectStates(const TSlotTable& t, int from, int to, const char* state) {
    for (int i = from; i <= to; ++i)
        EXPECT_EQ(t.SlotState[static_cast<size_t>(i)], state) << "slot " << i;
}

// FindFreeSlot returns the lowest free index, so three takes land in 0, 1 and 2 and the next free
// one is 3. Index 500 is the table's last slot.
TEST(SlotTable, ThreeTakesFillSlotsZeroToTwo) {
    TSlotTable t;
    for (const char* name : {"a", "b", "c"})
        t.TakeSlot(t.FindFreeSlot(), In(name), OutRec(std::string(name) + ".avi"));
    ExpectStates(t, 0, 2, TSlotTable::kFull);
    ExpectStates(t, 3, 500, TSlotTable::kFree);
    EXPECT_EQ(t.SlotInputs[2].FileName, "c");
    EXPECT_EQ(t.FindFreeSlot(), 3);
}

TEST(SlotTable, ReleasingTheMiddleRowMovesLaterSlotsDown) {
    TSlotTable t;
    for (const char* name : {"a", "b", "c"})
        t.TakeSlot(t.FindFreeSlot(), In(name), OutRec(std::string(name) + ".avi"));
    // Releasing slot 1 of a, b, c moves c down into 1 and frees slot 2, while b's records end up
    // in slot 500 marked deleted rather than wiped.
    t.ReleaseSlot(1);
    ExpectStates(t, 0, 1, TSlotTable::kFull);
    ExpectStates(t, 2, 499, TSlotTable::kFree);
    EXPECT_EQ(t.SlotState[500], TSlotTable::kDeleted);
    EXPECT_EQ(t.SlotInputs[0].FileName, "a");
    EXPECT_EQ(t.SlotInputs[1].FileName, "c");
    EXPECT_EQ(t.SlotOutputs[1].FileName, "c.avi");
    EXPECT_EQ(t.SlotInputs[500].FileName, "b");
}

TEST(SlotTable, ThreeAddsAndThreeRemovesLeaveTheLastThreeDeleted) {
    TSlotTable t;
    for (const char* name : {"a", "b", "c"})
        t.TakeSlot(t.FindFreeSlot(), In(name), OutRec(name));
    // Releasing slot 0 three times shifts the rest down each time, and the three deleted marks
    // gather at the end, in 498 to 500; slot 0 is again the lowest free index and FullCount counts
    // only full slots.
    for (int i = 0; i < 3; ++i)
        t.ReleaseSlot(0);
    ExpectStates(t, 0, 497, TSlotTable::kFree);
    ExpectStates(t, 498, 500, TSlotTable::kDeleted);
    EXPECT_EQ(t.FindFreeSlot(), 0);
    EXPECT_EQ(t.FullCount(), 0);
}

TEST(SlotTable, ClearingFreesEverySlotAndAFullTableHasNoFreeSlot) {
    TSlotTable t;
    // Takes every slot once, so the table is full and FindFreeSlot reports -1.
    for (int i = 0; i < TSlotTable::MaxSlots; ++i)
        t.TakeSlot(t.FindFreeSlot(), In(std::to_string(i)), OutRec("x"));
    EXPECT_EQ(t.FindFreeSlot(), -1);
    t.ReleaseSlot(7);
    EXPECT_EQ(t.FindFreeSlot(), -1) << "a deleted slot is not reused";
    // InitSlots sets every state back to free, the deleted slot included.
    t.InitSlots();
    ExpectStates(t, 0, 500, TSlotTable::kFree);
    EXPECT_EQ(t.FindFreeSlot(), 0);
}

TEST(SlotTable, ExchangeSwapsAllMembers) {
    TSlotTable t;
    t.TakeSlot(0, In("a"), OutRec("a.avi"));
    t.TakeSlot(1, In("b"), OutRec("b.mp4"));
    // ExchangeSlots swaps input and output records of the two slots together; slot 2 stays free.
    t.ExchangeSlots(0, 1);
    EXPECT_EQ(t.SlotInputs[0].FileName, "b");
    EXPECT_EQ(t.SlotOutputs[0].FileName, "b.mp4");
    EXPECT_EQ(t.SlotInputs[1].FileName, "a");
    EXPECT_EQ(t.SlotState[2], TSlotTable::kFree);
}

// Only the last extension of the file name counts, compared without case. ".DAT", ".dat" and
// ".Dat" select the "mpeg" demuxer, while a ".dat" folder or a ".dat.avi" name leave the format
// empty. StartTime stays AV_NOPTS_VALUE in each case.
TEST(AddRules, DatSourcesAreReadWithTheMpegDemuxer) {
    struct Case {
        const char* source;
        const char* format;
    } cases[] = {{"/v/a.DAT", "mpeg"}, {"/v/a.dat", "mpeg"}, {"/v/a.Dat", "mpeg"},
                 {"/v/a.mpg", ""},     {"/v.dat/a", ""},     {"/v/a.dat.avi", ""}};
    for (const Case& c : cases) {
        const TInputOptions in = add_rules::InputRecordFor(c.source);
        EXPECT_EQ(in.FileName, c.source);
        EXPECT_EQ(in.FileFormat, c.format) << c.source;
        EXPECT_EQ(in.StartTime, AV_NOPTS_VALUE);
    }
}

TEST(AddRules, ExtensionsAndRowTexts) {
    // The extension runs from the last dot of the file name and keeps the dot; a name that is only
    // ".avi" still yields ".avi", and a dot in a folder name gives "".
    EXPECT_EQ(add_rules::ExtractFileExt("/v/movie.avi"), ".avi");
    EXPECT_EQ(add_rules::ExtractFileExt("/v/.avi"), ".avi");
    EXPECT_EQ(add_rules::ExtractFileExt("/v.x/movie"), "");
    // RowFor shows both extensions upper-case without the dot and leaves the caption empty. It
    // starts the row at time "0" with progress -1 and the status "准备".
    const TJobRow row = add_rules::RowFor("/v/clip.rmvb", "/o/clip.avi");
    EXPECT_EQ(row.Caption, "");
    EXPECT_EQ(row.SourceFile, "/v/clip.rmvb");
    EXPECT_EQ(row.SourceExt, "RMVB");
    EXPECT_EQ(row.TargetExt, "AVI");
    EXPECT_EQ(row.CurrentTime, "0");
    EXPECT_EQ(row.Progress, -1);
    EXPECT_EQ(row.Status, "准备");
}

class NamingTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        // A random number names the folder, so repeated or parallel runs use separate folders.
        dir_ = fs::temp_directory_path() / ("kd_naming_" + std::to_string(rd()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string P(const std::string& name) const { return (dir_ / name).string(); }
    void Touch(const std::string& name) const { std::ofstream(P(name)) << "x"; }
    fs::path dir_;
};

TEST_F(NamingTest, ExistingOutputsGetTheSmallestFreeNumber) {
    EXPECT_EQ(add_rules::UniqueOutputName(P("movie.avi"), true), P("movie.avi"));
    Touch("movie.avi");
    // movie.avi exists, so the smallest free number is 1; with New_1 also present, 2 follows.
    EXPECT_EQ(add_rules::UniqueOutputName(P("movie.avi"), true), P("movie(New_1).avi"));
    Touch("movie(New_1).avi");
    EXPECT_EQ(add_rules::UniqueOutputName(P("movie.avi"), true), P("movie(New_2).avi"));
    // "直接覆盖该文件": the name stays.
    EXPECT_EQ(add_rules::UniqueOutputName(P("movie.avi"), false), P("movie.avi"));
}

TEST_F(NamingTest, AtStartANumberedNameFallsBackToThePlainName) {
    const std::string source = P("source.DAT");
    Touch("source.DAT");
    // The plain name does not exist: the run writes it.
    EXPECT_EQ(add_rules::StartOutputName(P("movie(New_1).avi"), true, source), P("movie.avi"));
    Touch("movie.avi");
    // With movie.avi present, New_2 falls back to the smallest free number, New_1, not to its own
    // number.
    EXPECT_EQ(add_rules::StartOutputName(P("movie(New_2).avi"), true, source),
              P("movie(New_1).avi"));
    // With numbering off the plain name is used even though movie.avi exists.
    EXPECT_EQ(add_rules::StartOutputName(P("movie(New_2).avi"), false, source), P("movie.avi"));
    // Without a number the name is used as it is (and overwritten).
    EXPECT_EQ(add_rules::StartOutputName(P("movie.avi"), true, source), P("movie.avi"));
}

TEST_F(NamingTest, AtStartAnOutputThatIsItsOwnSourceIsNumbered) {
    Touch("clip.mpg");
    // SameFile compares resolved paths, so "./clip.mpg" and "clip.mpg" match, while a missing
    // clip.avi does not.
    EXPECT_TRUE(add_rules::SameFile(P("clip.mpg"), P("clip.mpg")));
    EXPECT_TRUE(add_rules::SameFile(P("./clip.mpg"), P("clip.mpg")));
    EXPECT_FALSE(add_rules::SameFile(P("clip.avi"), P("clip.mpg")));
    // An output equal to its source is numbered even when overwriting is chosen. A numbered New_3
    // drops to New_1 because no numbered file exists.
    EXPECT_EQ(add_rules::StartOutputName(P("clip.mpg"), false, P("clip.mpg")),
              P("clip(New_1).mpg"));
    EXPECT_EQ(add_rules::StartOutputName(P("clip(New_3).mpg"), false, P("clip.mpg")),
              P("clip(New_1).mpg"));
}

// The codec tag survives only for ".avi" targets (XVID and DX50, with mpeg4 and with msmpeg4); for
// .mp4 or .mkv it is cleared. In these cases only libx264 gets a preset, and the codec is copied
// as given.
TEST(AddRules, CodecRuleKeepsDivxAndXvidTagsInsideAviOnly) {
    struct Case {
        const char* codec;
        const char* tag;
        const char* ext;
        const char* wantTag;
        const char* wantPreset;
    } cases[] = {
        {"mpeg4", "XVID", ".mp4", "", ""},       {"mpeg4", "XVID", ".avi", "XVID", ""},
        {"mpeg4", "DX50", ".avi", "DX50", ""},   {"mpeg4", "DX50", ".mkv", "", ""},
        {"mpeg4", "", ".avi", "", ""},           {"libx264", "", ".mp4", "", "libx264-default"},
        {"msmpeg4", "DX50", ".avi", "DX50", ""},
    };
    for (const Case& c : cases) {
        TPendingOutputSettings p;
        p.PendingVideoCodec = c.codec;
        p.PendingVideoTag = c.tag;
        p.PendingOutputExt = c.ext;
        TOutputOptions o;
        add_rules::ApplyPendingSettings(p, o);
        EXPECT_EQ(o.VideoCodec, c.codec);
        EXPECT_EQ(o.VideoTag, c.wantTag) << c.codec << " " << c.tag << " " << c.ext;
        EXPECT_EQ(o.VideoPreset, c.wantPreset) << c.codec;
    }
}

TEST(AddRules, SettingsMappingSkipsTheUnsetAndAutomaticValues) {
    // A default TPendingOutputSettings must leave every mapped field at its own default: -1 for
    // counts, rates and bitrates, empty strings, 0 for target and norm.
    TPendingOutputSettings reset;
    TOutputOptions untouched;
    add_rules::ApplyPendingSettings(reset, untouched);
    const TOutputOptions defaults;
    EXPECT_EQ(untouched.AudioVolume, defaults.AudioVolume) << "\"256\" leaves the volume alone";
    EXPECT_EQ(untouched.AudioChannels, -1);
    EXPECT_EQ(untouched.AudioSampleRate, -1);
    EXPECT_EQ(untouched.AudioBitrate, -1);
    EXPECT_EQ(untouched.VideoBitrate, -1);
    EXPECT_EQ(untouched.AudioCodec, "");
    EXPECT_EQ(untouched.FileFormat, "");
    EXPECT_EQ(untouched.Target, 0);
    EXPECT_EQ(untouched.TargetNorm, 0);
    EXPECT_FALSE(untouched.DisableVideo);

    TPendingOutputSettings p;
    p.PendingFormat = "mov";
    p.PendingChannels = "1";
    p.PendingSampleRate = "22050";
    p.PendingVolume = "0";
    p.PendingAudioBitrate = 64000;
    p.PendingAudioCodec = "libmp3lame";
    p.PendingAudioOnly = true;
    p.PendingFrameSize = "320*240";
    p.PendingFrameRate = "25.00";
    p.PendingAspect = "16:9";
    p.PendingVideoBitrate = 528000;
    p.PendingVideoFilters = "hflip,negate";
    // "dvd" maps to Target 3 and "NTSC" to TargetNorm 2; further down, "cd" gives 0 and "PAL"
    // gives 1.
    p.PendingTarget = "dvd";
    p.PendingNorm = "NTSC";
    TOutputOptions o;
    add_rules::ApplyPendingSettings(p, o);
    EXPECT_EQ(o.FileFormat, "mov");
    EXPECT_EQ(o.AudioChannels, 1);
    EXPECT_EQ(o.AudioSampleRate, 22050);
    EXPECT_EQ(o.AudioVolume, 0) << "\"0\" is a silent output, not an unset volume";
    EXPECT_EQ(o.AudioBitrate, 64000);
    EXPECT_EQ(o.AudioCodec, "libmp3lame");
    EXPECT_TRUE(o.DisableVideo);
    EXPECT_EQ(o.FrameSize, "320*240");
    TPendingOutputSettings psp;
    // A size taken from a list item carries a note after it; only the leading "W*H" text reaches
    // FrameSize.
    psp.PendingFrameSize = "480*272  (PSP 3.03或更高固件版本适用)";
    TOutputOptions sized;
    add_rules::ApplyPendingSettings(psp, sized);
    EXPECT_EQ(sized.FrameSize, "480*272") << "the item's note stays behind";
    EXPECT_EQ(o.FrameRate, "25.00");
    EXPECT_EQ(o.AspectRatio, "16:9");
    EXPECT_EQ(o.VideoBitrate, 528000);
    EXPECT_EQ(o.VideoFilters, "hflip,negate");
    EXPECT_EQ(o.Target, 3);
    EXPECT_EQ(o.TargetNorm, 2);

    TPendingOutputSettings autoValues;
    // "AUTO" for rate and codec and negative bitrates count as automatic and leave the fields at
    // -1 or empty.
    autoValues.PendingSampleRate = "AUTO";
    autoValues.PendingAudioCodec = "AUTO";
    autoValues.PendingAudioBitrate = -2000;
    autoValues.PendingVideoBitrate = -1000;
    autoValues.PendingTarget = "cd";
    autoValues.PendingNorm = "PAL";
    TOutputOptions a;
    add_rules::ApplyPendingSettings(autoValues, a);
    EXPECT_EQ(a.AudioSampleRate, -1);
    EXPECT_EQ(a.AudioCodec, "");
    EXPECT_EQ(a.AudioBitrate, -1);
    EXPECT_EQ(a.VideoBitrate, -1);
    EXPECT_EQ(a.Target, 0);
    EXPECT_EQ(a.TargetNorm, 1);
}

TEST(AddRules, RangeRuleCutsOnlyWithASelectedRange) {
    TPendingOutputSettings p;
    // The trim values are milliseconds. Start 1500 and length 2000 give a RecordingTime of
    // 2,000,000 µs and a RangeStartUs of 1,500,000 µs, while the output's StartTime stays
    // AV_NOPTS_VALUE.
    p.TrimMode = kTrimSelect;
    p.PendingTrimStart = 1500;
    p.PendingTrimLength = 2000;
    TOutputOptions cut;
    add_rules::ApplyRangeRule(p, cut);
    EXPECT_EQ(cut.RecordingTime, 2000000);
    EXPECT_EQ(cut.StartTime, AV_NOPTS_VALUE);
    EXPECT_EQ(add_rules::RangeStartUs(p), 1500000);

    // Without a selection the output starts at 0, RecordingTime stays unset and the range start is
    // 0, so the whole file is converted.
    p.TrimMode = kTrimNoSelect;
    p.PendingTrimStart = 0;
    TOutputOptions whole;
    add_rules::ApplyRangeRule(p, whole);
    EXPECT_EQ(whole.StartTime, 0);
    EXPECT_EQ(whole.RecordingTime, AV_NOPTS_VALUE);
    EXPECT_EQ(add_rules::RangeStartUs(p), 0);
}

} // namespace
