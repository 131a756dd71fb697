/*
 * Tests the text helpers behind the probe's information text: file sizes, durations, rates, local
 * time stamps, metadata key names and blocks, metadata lookup and codec descriptions. Most tests
 * are tables of input and expected text. The locale and time-zone tests change process-wide
 * settings and restore them before checking or in TearDown.
 */
#include "info_text_helpers.h"
#include "probe_text_helpers.h"

extern "C" {
#include <libavutil/avutil.h>
}

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct SizeCase {
    int64_t bytes;
    const char* text;
};

// A larger unit is used only once the value exceeds the power of two. 1024 stays "1024 Byte" and
// 1025 becomes 1025/1024 ≈ "1.00 KB". 174294/1024 = 170.209 gives "170.21 KB". (5 << 30) | 1 gives
// "5.00 GB".
TEST(FileSizeTextTest, PicksTheUnitAboveEachPowerOfTwo) {
    const SizeCase cases[] = {
        {1024, "1024 Byte"},     {1025, "1.00 KB"},
        {-1, "-1 Byte"},         {0, "0 Byte"},
        {1048576, "1024.00 KB"}, {1048577, "1.00 MB"},
        {174294, "170.21 KB"},   {1073741824, "1024.00 MB"},
        {1073741825, "1.00 GB"}, {int64_t(5) << 30 | 1, "5.00 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileSizeText(c.bytes), c.text) << c.bytes;
}

struct DurationCase {
    int64_t us;
    const char* text;
};

// 3723456789 µs is 1 h, 2 min, 3 s and 456789 µs, shown as "01:02:03.456". Microseconds are cut to
// milliseconds, hours do not wrap at 24, and a negative value takes a leading minus.
TEST(DurationTextTest, HoursMinutesSecondsMilliseconds) {
    const DurationCase cases[] = {
        {3723456789, "01:02:03.456"}, {int64_t(100) * 3600 * 1000000, "100:00:00.000"},
        {AV_NOPTS_VALUE, "N/A"},      {0, "00:00:00.000"},
        {999, "00:00:00.000"}, // truncated, not rounded
        {59999999, "00:00:59.999"},   {-1500000, "-00:00:01.500"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DurationText(c.us), c.text) << c.us;
}

struct RateCase {
    double rate;
    const char* unit;
    const char* text;
};

TEST(RateTextTest, DecimalsOnlyWhenTheRateHasHundredths) {
    const RateCase cases[] = {
        {25, "fps", ", 25 fps"},
        {29.97, "fps", ", 29.97 fps"},
        {30000.0 / 1001, "tbr", ", 29.97 tbr"},
        {24000.0 / 1001, "fps", ", 23.98 fps"},
        {90000, "tbn", ", 90k tbn"},
        {1000, "tbn", ", 1k tbn"},
        {1200, "tbc", ", 1200 tbc"},
        {50, "tbc", ", 50 tbc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RateText(c.rate, c.unit), c.text) << c.rate;
}

// Number texts are cut apart by the information window; a comma locale must not change them.
TEST(TextHelpersLocaleTest, CommaDecimalLocaleKeepsThePoint) {
    // The name is copied into a string because the next setlocale call may overwrite the buffer it
    // returns. (3 << 29) bytes is 1.5 GiB, so the expected text is "1.50 GB". The locale is
    // restored before the EXPECTs, so a failure cannot leave it changed.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
        GTEST_SKIP() << "de_DE.UTF-8 locale not installed";
    const std::string size = FileSizeText(1025);
    const std::string big = FileSizeText(int64_t(3) << 29);
    const std::string rate = RateText(29.97, "fps");
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(size, "1.00 KB");
    EXPECT_EQ(big, "1.50 GB");
    EXPECT_EQ(rate, ", 29.97 fps");
}

// SetUp saves TZ, or notes that it was absent, and TearDown puts it back or unsets it. Both
// TearDown and UseZone call tzset so the C library rereads the variable; without that call a new
// TZ would go unnoticed.
class TimeStampTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        hadTz_ = tz != nullptr;
        if (tz)
            savedTz_ = tz;
    }
    void TearDown() override {
        if (hadTz_)
            setenv("TZ", savedTz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    static void UseZone(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }

private:
    bool hadTz_ = false;
    std::string savedTz_;
};

TEST_F(TimeStampTextTest, UtcZoneShowsTheStampItself) {
    UseZone("UTC0");
    EXPECT_EQ(TimeStampText(1277985600), "2010-07-01 12:00:00");
    EXPECT_EQ(TimeStampText(0), "1970-01-01 00:00:00");
}

// The expected texts show that only the zone's standard offset is added. CET-1 gives one hour
// ahead for both stamps, and EST5EDT gives five hours behind, even where daylight time would
// apply.
TEST_F(TimeStampTextTest, AppliesTheStandardOffsetEvenInSummer) {
    UseZone("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(TimeStampText(1277985600), "2010-07-01 13:00:00"); // not 14:00 (daylight)
    EXPECT_EQ(TimeStampText(1262347200), "2010-01-01 13:00:00");
    UseZone("EST5EDT");
    EXPECT_EQ(TimeStampText(1277985600), "2010-07-01 07:00:00");
}

// Only exact upper-case frame names are translated. Lower-case, padded or already plain keys come
// back unchanged.
TEST(MetadataDisplayKeyTest, TranslatesId3FrameNamesExactly) {
    const std::pair<const char*, const char*> cases[] = {
        {"TALB", "album"},     {"TAL", "album"},       {"TCOM", "composer"},
        {"TCON", "genre"},     {"TCO", "genre"},       {"TCOP", "copyright"},
        {"TDRL", "date"},      {"TENC", "encoder"},    {"TEN", "encoder"},
        {"TIT2", "title"},     {"TT2", "title"},       {"TLAN", "language"},
        {"TPE1", "artist"},    {"TP1", "artist"},      {"TPOS", "disc"},
        {"TPUB", "publisher"}, {"TRCK", "track"},      {"TRK", "track"},
        {"TSOA", "albumsort"}, {"TSOP", "authorsort"}, {"TSOT", "titlesort"},
        {"TYER", "year"},      {"tit2", "tit2"},       {"TIT2 ", "TIT2 "},
        {"title", "title"},    {"ENCODER", "ENCODER"},
    };
    for (const auto& [key, shown] : cases)
        EXPECT_EQ(MetadataDisplayKey(key), shown) << key;
}

// Owns one AVDictionary and frees it on destruction. Set returns *this so calls can be chained.
class Tags {
public:
    ~Tags() { av_dict_free(&d_); }
    Tags& Set(const char* key, const char* value) {
        av_dict_set(&d_, key, value, 0);
        return *this;
    }
    const AVDictionary* get() const { return d_; }

private:
    AVDictionary* d_ = nullptr;
};

// The block is a header at the given indent, then one line per tag at indent plus two spaces. Each
// key is shown by its display name and padded to 16 characters before ": ", and the language tag
// is left out.
TEST(MetadataLinesTest, BlockWithPaddedKeysAndNoLanguageLine) {
    Tags tags;
    tags.Set("TIT2", "Song").Set("language", "eng").Set("artist", "Someone");
    std::vector<std::string> lines;
    AppendMetadataLines(lines, tags.get(), "  ");
    const std::vector<std::string> expected = {
        "  Metadata:",
        "    title           : Song",
        "    artist          : Someone",
    };
    EXPECT_EQ(lines, expected);
}

// A header is written only when some tag other than language will follow it; otherwise nothing is
// appended.
TEST(MetadataLinesTest, NothingForNoTagsOrALoneLanguageTag) {
    std::vector<std::string> lines;
    AppendMetadataLines(lines, nullptr, "");
    EXPECT_TRUE(lines.empty());

    Tags onlyLanguage;
    onlyLanguage.Set("language", "eng");
    AppendMetadataLines(lines, onlyLanguage.get(), "  ");
    EXPECT_TRUE(lines.empty());

    Tags oneOther;
    oneOther.Set("title", "T");
    AppendMetadataLines(lines, oneOther.get(), "");
    const std::vector<std::string> expected = {"Metadata:", "  title           : T"};
    EXPECT_EQ(lines, expected);
}

// "compatible_brands" is 17 characters, longer than the 16-character pad, so it is printed whole
// with no padding.
TEST(MetadataLinesTest, LongKeysAreNotCut) {
    Tags tags;
    tags.Set("compatible_brands", "isomiso2");
    std::vector<std::string> lines;
    AppendMetadataLines(lines, tags.get(), "");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "  compatible_brands: isomiso2");
}

// Lookup ignores case but needs the whole key, so "TITLE" matches and "titl" does not. The default
// is returned only for a missing key or a null dictionary. A key that exists with an empty value
// gives "", not the default.
TEST(GetMetadataValueTest, ValueOrDefault) {
    Tags tags;
    tags.Set("title", "Name").Set("empty", "");
    EXPECT_EQ(GetMetadataValue(tags.get(), "title"), "Name");
    EXPECT_EQ(GetMetadataValue(tags.get(), "TITLE"), "Name");
    EXPECT_EQ(GetMetadataValue(tags.get(), "titl"), "");
    EXPECT_EQ(GetMetadataValue(tags.get(), "album", "N/A"), "N/A");
    EXPECT_EQ(GetMetadataValue(tags.get(), "empty", "N/A"), "");
    EXPECT_EQ(GetMetadataValue(nullptr, "title", "N/A"), "N/A");
}

TEST(CodecDescriptionTest, FoundCodecGivesNameAndLongName) {
    EXPECT_EQ(CodecDescription(AV_CODEC_ID_MPEG1VIDEO, 0, false), "mpeg1video(MPEG-1 video)");
    EXPECT_EQ(CodecDescription(AV_CODEC_ID_MP2, 0, true), "mp2(MP2 (MPEG audio layer 2))");
}

// With no codec found, the id's own name is used if it has one, and then the tag is ignored. With
// neither, four printable tag bytes are shown as text plus " / 0x" and eight hex digits, since
// MKTAG puts the first byte lowest. Any other tag is shown as hex with at least four digits.
TEST(CodecDescriptionTest, FallbacksWhenNoCodecIsFound) {
    ASSERT_EQ(avcodec_find_decoder(AV_CODEC_ID_BIN_DATA), nullptr);
    ASSERT_EQ(avcodec_find_decoder(AV_CODEC_ID_MPEG2TS), nullptr);
    const struct {
        AVCodecID id;
        uint32_t tag;
        const char* text;
    } cases[] = {
        {AV_CODEC_ID_MPEG2TS, 0, "mpeg2ts"},
        {AV_CODEC_ID_BIN_DATA, 0x74786574, "bin_data"},
        {AV_CODEC_ID_NONE, MKTAG('a', 'b', 'c', 'd'), "abcd / 0x64636261"},
        {AV_CODEC_ID_NONE, MKTAG('r', 'a', 'w', ' '), "raw  / 0x20776172"},
        {AV_CODEC_ID_NONE, 0x0161, "0x0161"},
        {AV_CODEC_ID_NONE, MKTAG('a', 'b', 'c', 0x7F), "0x7f636261"},
        {AV_CODEC_ID_NONE, 0, "0x0000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CodecDescription(c.id, c.tag, false), c.text) << c.id << " " << c.tag;
}

TEST(CodecDescriptionTest, EncoderFlagLooksForAnEncoder) {
    // The library decodes Cook audio but cannot encode it.
    ASSERT_NE(avcodec_find_decoder(AV_CODEC_ID_COOK), nullptr);
    ASSERT_EQ(avcodec_find_encoder(AV_CODEC_ID_COOK), nullptr);
    EXPECT_EQ(CodecDescription(AV_CODEC_ID_COOK, 0, false),
              "cook(Cook / Cooker / Gecko (RealAudio G2))");
    // With the encoder flag, only an encoder is looked up. When there is none, the result is the
    // bare id name without a long name.
    EXPECT_EQ(CodecDescription(AV_CODEC_ID_COOK, 0, true), "cook");
}

} // namespace
