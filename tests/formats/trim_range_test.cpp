/*
 * Checks TTrimRange, which presets a trim range's start and stop fields from the source's length.
 * Its Confirm turns those fields into a pending trim start, length and mode in milliseconds, or
 * returns a message when it refuses them. Each RangeFixture hands it a FakeDurations whose
 * prepared answer takes the place of reading a file, so a test can change the answer and call Init
 * again. The fixture keeps the order the type needs: PrepareForAdd(true), then Init, then
 * SetAllowed(true).
 */
#include "option_settings.h"
#include "trim_range.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Answers every request with a prepared result and remembers what it was asked.
struct FakeDurations : IDurationSource {
    // Returned by every ReadDuration; tests overwrite it before calling Init again so the next
    // read sees a different result.
    TDurationResult next;
    std::string lastFile;
    std::string lastFormat;
    // Counts the reads, so a test can check how often the length was read, as with the two Show
    // calls at the end.
    int calls = 0;

    TDurationResult ReadDuration(const std::string& fileName,
                                 const std::string& forcedFormat) override {
        ++calls;
        lastFile = fileName;
        lastFormat = forcedFormat;
        return next;
    }

    // A drKnown result that carries the length in microseconds and an empty error text.
    static TDurationResult Known(std::int64_t us) { return {TDurationResult::drKnown, us, {}}; }
};

struct RangeFixture {
    FakeDurations durations;
    TTrimRange range;
    TPendingOutputSettings pending;

    // PrepareForAdd(true) comes first because it clears the tick and decides whether SetAllowed
    // may set it. The path ends in .DAT, so Init asks for the length with the forced format mpeg.
    explicit RangeFixture(std::int64_t durationUs) {
        durations.next = FakeDurations::Known(durationUs);
        range.PrepareForAdd(true);
        range.Init(&durations, "/media/in/movie.DAT");
        range.SetAllowed(true);
    }
};

TEST(TrimRange, PresetsTheWholeSourceAndAcceptsItUnchanged) {
    // 61,900,000 µs is 61.9 s. The shown seconds drop the fraction, so the stop fields read
    // 00:01:01.
    RangeFixture f(61900000);
    EXPECT_EQ(f.durations.lastFormat, "mpeg");
    EXPECT_EQ(f.range.SourceSeconds(), "61");
    EXPECT_EQ(f.range.Start, (TTimeFields{"00", "00", "00"}));
    EXPECT_EQ(f.range.Stop, (TTimeFields{"00", "01", "01"}));
    // An empty optional means the range was accepted. The whole source gives start 0 and length 61
    // × 1000 = 61000 ms.
    EXPECT_FALSE(f.range.Confirm(f.pending).has_value());
    EXPECT_EQ(f.pending.PendingTrimStart, 0);
    EXPECT_EQ(f.pending.PendingTrimLength, 61000);
    EXPECT_EQ(f.pending.TrimMode, "Select");
}

TEST(TrimRange, LongSourcesKeepHoursBeyondTwoDigits) {
    // This is 123 h 4 min 5 s in microseconds; the hours field keeps all three digits.
    RangeFixture f((123LL * 3600 + 4 * 60 + 5) * 1000000);
    EXPECT_EQ(f.range.Stop, (TTimeFields{"123", "04", "05"}));
}

TEST(TrimRange, ConfirmationCases) {
    struct Case {
        const char* name;
        TTimeFields start, stop;
        const char* message; // empty: accepted
        std::int64_t startMs, lengthMs;
    };
    // Against the 61 s source: a stop of 00:01:02 is 62 s, past the length. The range 30 s to 60 s
    // gives start 30000 and length 30000. A seconds field of 61 is taken as 61 s, equal to the
    // length, so it passes. All-empty fields read 0 to 0 and fail the order check. A letter or a
    // minus sign is refused with the field's text quoted, and eleven digits are refused as too
    // large.
    const Case cases[] = {
        {"stop at the length", {"00", "00", "00"}, {"00", "01", "01"}, "", 0, 61000},
        {"one second more",
         {"00", "00", "00"},
         {"00", "01", "02"},
         "截取时间设置错误，不允许停止时间大于时间长度！",
         0,
         0},
        {"start equals stop",
         {"00", "00", "30"},
         {"00", "00", "30"},
         "截取时间设置错误，不允许起始时间大于等于停止时间！",
         0,
         0},
        {"start after stop",
         {"00", "00", "40"},
         {"00", "00", "30"},
         "截取时间设置错误，不允许起始时间大于等于停止时间！",
         0,
         0},
        {"a middle part", {"00", "00", "30"}, {"00", "01", "00"}, "", 30000, 30000},
        {"minutes beyond 59 count", {"00", "00", "00"}, {"00", "00", "61"}, "", 0, 61000},
        {"all empty",
         {"", "", ""},
         {"", "", ""},
         "截取时间设置错误，不允许起始时间大于等于停止时间！",
         0,
         0},
        {"pasted text",
         {"00", "0a", "00"},
         {"00", "01", "00"},
         "'0a' is not a valid integer value",
         0,
         0},
        {"a sign",
         {"-5", "00", "00"},
         {"00", "01", "00"},
         "'-5' is not a valid integer value",
         0,
         0},
        {"too many digits",
         {"00", "00", "00"},
         {"99999999999", "00", "00"},
         "截取时间设置错误，输入的时间数值过大！",
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RangeFixture f(61900000);
        f.range.Start = c.start;
        f.range.Stop = c.stop;
        const auto message = f.range.Confirm(f.pending);
        if (*c.message == '\0') {
            // The streamed text is evaluated only when the assertion fails, which is exactly when
            // a message is present.
            ASSERT_FALSE(message.has_value()) << message->Text;
            EXPECT_EQ(f.pending.PendingTrimStart, c.startMs);
            EXPECT_EQ(f.pending.PendingTrimLength, c.lengthMs);
            EXPECT_EQ(f.pending.TrimMode, "Select");
        } else {
            // A refused range puts no trim into the pending settings: the mode reads empty and the
            // length reads -1.
            ASSERT_TRUE(message.has_value());
            EXPECT_EQ(message->Text, c.message);
            EXPECT_EQ(message->Caption, "提示");
            EXPECT_EQ(f.pending.TrimMode, "");
            EXPECT_EQ(f.pending.PendingTrimLength, -1);
        }
    }
}

TEST(TrimRange, LargeStartAndStopOnALongSource) {
    RangeFixture f(1000LL * 3600 * 1000000);
    RangeFixture wide(1000LL * 3600 * 1000000);
    f.range.Start = {"00", "01", "30"};
    f.range.Stop = {"00", "02", "00"};
    ASSERT_FALSE(f.range.Confirm(f.pending).has_value());
    // 00:01:30 is 90 s, or 90000 ms, and 00:02:00 minus that is 30000 ms.
    EXPECT_EQ(f.pending.PendingTrimStart, 90000);
    EXPECT_EQ(f.pending.PendingTrimLength, 30000);
    // Beyond 596:31:23 the milliseconds no longer fit 32 bits; they must not wrap around.
    wide.range.Start = {"597", "00", "00"};
    wide.range.Stop = {"900", "00", "00"};
    ASSERT_FALSE(wide.range.Confirm(wide.pending).has_value());
    // 597 × 3600 × 1000 = 2,149,200,000 ms, which is above the signed 32-bit maximum of
    // 2,147,483,647; the length is 900 − 597 = 303 h.
    EXPECT_EQ(wide.pending.PendingTrimStart, 597LL * 3600 * 1000);
    EXPECT_EQ(wide.pending.PendingTrimLength, 303LL * 3600 * 1000);
}

TEST(TrimRange, EmptyFieldsReadAsZeroAndShowIt) {
    RangeFixture f(61900000);
    // Empty fields count as zero, so the range runs from 00:00:10 to 00:01:00, 50 s. Confirm also
    // writes the zeros back into the fields as 00.
    f.range.Start = {"", "", "10"};
    f.range.Stop = {"", "01", ""};
    ASSERT_FALSE(f.range.Confirm(f.pending).has_value());
    EXPECT_EQ(f.range.Start, (TTimeFields{"00", "00", "10"}));
    EXPECT_EQ(f.range.Stop, (TTimeFields{"00", "01", "00"}));
    EXPECT_EQ(f.pending.PendingTrimLength, 50000);
}

TEST(TrimRange, UntickedGivesNoSelectWhateverTheFieldsHold) {
    RangeFixture f(61900000);
    // Unticked, Confirm ignores the fields' text, even the invalid zz, and writes start 0, length
    // -1 and the NoSelect mode.
    f.range.SetAllowed(false);
    EXPECT_FALSE(f.range.FieldsEnabled());
    f.range.Start = {"zz", "", ""};
    ASSERT_FALSE(f.range.Confirm(f.pending).has_value());
    EXPECT_EQ(f.pending.PendingTrimStart, 0);
    EXPECT_EQ(f.pending.PendingTrimLength, -1);
    EXPECT_EQ(f.pending.TrimMode, "NoSelect");
}

TEST(TrimRange, BatchAddsCannotTickTheBox) {
    TTrimRange range;
    // PrepareForAdd(false) forbids the tick: SetAllowed(true) reports false and leaves it off. A
    // later PrepareForAdd(true) allows the tick, and preparing again clears it.
    range.PrepareForAdd(false);
    EXPECT_FALSE(range.SetAllowed(true));
    EXPECT_FALSE(range.Allowed());
    range.PrepareForAdd(true);
    EXPECT_TRUE(range.SetAllowed(true));
    EXPECT_TRUE(range.FieldsEnabled());
    range.PrepareForAdd(true);
    EXPECT_FALSE(range.Allowed());
}

TEST(TrimRange, KeyFilterPassesDigitsBackspaceAndEnterOnly) {
    // Codes 8 and 13 are backspace and carriage return.
    for (char32_t key : {U'0', U'7', U'9', char32_t{8}, char32_t{13}}) {
        EXPECT_FALSE(TTrimRange::FilterKey(key).has_value()) << static_cast<int>(key);
    }
    for (char32_t key : {U'a', U':', U' ', U'-', U'时', char32_t{27}}) {
        const auto message = TTrimRange::FilterKey(key);
        ASSERT_TRUE(message.has_value()) << static_cast<int>(key);
        EXPECT_EQ(message->Text, "对不起，这里只能输入数字！");
        EXPECT_EQ(message->Caption, "提示");
    }
}

TEST(TrimRange, DatSourcesAreReadAsMpeg) {
    EXPECT_EQ(TTrimRange::ForcedFormatFor("/a/AVSEQ01.DAT"), "mpeg");
    EXPECT_EQ(TTrimRange::ForcedFormatFor("/a/b.dat"), "mpeg");
    EXPECT_EQ(TTrimRange::ForcedFormatFor("/a/b.avi"), "");
    // Only the last name's extension counts, in any letter case, so a folder named a.dat gives no
    // forced format.
    EXPECT_EQ(TTrimRange::ForcedFormatFor("/a.dat/b"), "");
}

TEST(TrimRange, ASourceWithoutLengthLiftsTheLengthCheck) {
    RangeFixture f(61900000);
    f.durations.next = {TDurationResult::drNoDuration, 0, {}};
    f.range.Init(&f.durations, "/media/in/stream.ts");
    EXPECT_EQ(f.range.SourceSeconds(), "");
    EXPECT_FALSE(f.range.SourceLengthKnown());
    EXPECT_EQ(f.range.Stop, (TTimeFields{}));
    // Unchanged fields: stop 0, refused as before.
    auto message = f.range.Confirm(f.pending);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->Text, "截取时间设置错误，不允许起始时间大于等于停止时间！");
    // The empty stop fields read 00:00:00, not after the start, so the first Confirm was refused.
    // With no known length there is no upper bound, and 10 h gives 10 × 3600 × 1000 = 36,000,000
    // ms.
    f.range.Stop = {"10", "00", "00"};
    ASSERT_FALSE(f.range.Confirm(f.pending).has_value());
    EXPECT_EQ(f.pending.PendingTrimLength, 36000000);

    // The demuxer's no-value marker counts as no length as well.
    f.durations.next = FakeDurations::Known(INT64_MIN);
    // Even though this value arrives flagged drKnown, Init leaves the length unknown and empties
    // the stop fields again.
    f.range.Init(&f.durations, "/media/in/stream.ts");
    EXPECT_FALSE(f.range.SourceLengthKnown());
    EXPECT_EQ(f.range.Stop, (TTimeFields{}));
}

TEST(TrimRange, AFailedOpenEmptiesTheStopFieldsAndKeepsTheLength) {
    RangeFixture f(61900000);
    // A failed read keeps the 61 s from the fixture's earlier read, resets the start to zeros and
    // empties the stop. Confirm then sees stop 0 not after start 0 and refuses.
    f.durations.next = {TDurationResult::drFailed, 0, "cannot open"};
    f.range.Init(&f.durations, "/media/in/broken.avi");
    EXPECT_EQ(f.range.SourceSeconds(), "61");
    EXPECT_EQ(f.range.Start, (TTimeFields{"00", "00", "00"}));
    EXPECT_EQ(f.range.Stop, (TTimeFields{}));
    const auto message = f.range.Confirm(f.pending);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->Text, "截取时间设置错误，不允许起始时间大于等于停止时间！");
}

TEST(TrimRange, NoSourceEverReadGivesTheConversionError) {
    TTrimRange range;
    TPendingOutputSettings pending;
    // No source is ever read here. Unlike after a read, the empty start fields are then refused as
    // an invalid integer rather than counted as zero.
    range.Init(nullptr, "/media/in/movie.DAT");
    range.SetAllowed(true);
    range.Stop = {"00", "00", "10"};
    const auto message = range.Confirm(pending);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->Text, "'' is not a valid integer value");
}

TEST(TrimRange, RangeTextOfTheCommandLine) {
    TTimeFields start;
    TTimeFields stop;
    ASSERT_TRUE(TTrimRange::ParseRangeText("00:01:30-00:02:00", start, stop));
    EXPECT_EQ(start, (TTimeFields{"00", "01", "30"}));
    EXPECT_EQ(stop, (TTimeFields{"00", "02", "00"}));
    // Refused inputs: empty text, no stop part, two fields per side, a non-digit, a third part,
    // and an empty field.
    for (const char* bad : {"", "00:01:30", "1:2-3:4", "00:01:30-00:02:0x", "a:b:c-d:e:f",
                            "00:01:30-00:02:00-00:03:00", "00:01::30-00:02:00"}) {
        EXPECT_FALSE(TTrimRange::ParseRangeText(bad, start, stop)) << bad;
    }
}

// The option window reads the length of the file chosen for a single add.
TEST(TrimRange, OptionWindowPresetsFromTheRangeSourceFile) {
    FakeDurations durations;
    durations.next = FakeDurations::Known(5 * 1000000);
    TPendingOutputSettings pending;
    // The model reads the length through the given source on each Show. A non-empty fourth
    // argument names the file to read in place of the source file.
    TOptionSettingsModel model(pending, &durations);
    model.Show({501, "/media/in/a.avi", "/out", "/media/in/b.DAT"});
    EXPECT_EQ(durations.lastFile, "/media/in/b.DAT");
    EXPECT_EQ(durations.lastFormat, "mpeg");
    // With an empty range file the model falls back to the source a.avi, so there is no forced
    // format, and its 5 s presets the stop.
    model.Show({501, "/media/in/a.avi", "/out", {}});
    EXPECT_EQ(durations.lastFile, "/media/in/a.avi");
    EXPECT_EQ(durations.lastFormat, "");
    EXPECT_EQ(model.Range().Stop, (TTimeFields{"00", "00", "05"}));
    EXPECT_EQ(durations.calls, 2);
}

} // namespace
