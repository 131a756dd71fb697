// The records' JSON form: every field survives a round trip, and a damaged record is refused
// with the field's name instead of being half-applied silently.

#include "records_json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// Each field gets a value unlike its default, including non-ASCII text, a fractional float and a
// fractional Timestamp, so a field that the JSON form drops or writes with the wrong type shows up
// as a difference after the round trip.
TOutputOptions FilledOutput() {
    TOutputOptions o;
    o.FileName = "/out/片名 (New_1).mp4";
    o.FileFormat = "mp4";
    o.MuxDelay = 0.7f;
    o.AudioCodec = "aac";
    o.AudioBitrate = 128000;
    o.DisableSubtitle = true;
    o.FrameSize = "352x288";
    o.VideoBitrate = 768000;
    o.StartTime = 1'500'000;
    o.RecordingTime = 61'900'000;
    o.StreamInfo.Title = "标题";
    o.StreamInfo.Timestamp = 45000.5;
    o.StreamInfo.Year = 2026;
    o.Target = 1;
    o.VideoHook = true;
    o.ExtOptions = "vcodec=mpeg4<CRLF>vf=hflip";
    o.Reserved2 = 7;
    return o;
}

TEST(RecordsJson, EveryFieldSurvivesARoundTrip) {
    TInputOptions in;
    in.FileName = "/src/a.DAT";
    in.FileFormat = "mpeg";
    in.StartTime = 3'000'000;
    in.ProgramID = 2;
    in.ExtOptions = "ss=3";
    TInputOptions inBack;
    std::string error;
    // Through text, as every user of the form stores or sends it.
    ASSERT_TRUE(RecordFromJson(nlohmann::json::parse(RecordToJson(in).dump()), inBack, error))
        << error;
    // Comparing the re-encoded JSON of both records covers every field the form writes; the
    // explicit checks below pin chosen fields in case both directions lose one in the same way.
    EXPECT_EQ(RecordToJson(inBack), RecordToJson(in));
    EXPECT_EQ(inBack.ProgramID, 2);

    const TOutputOptions out = FilledOutput();
    TOutputOptions outBack;
    ASSERT_TRUE(RecordFromJson(nlohmann::json::parse(RecordToJson(out).dump()), outBack, error))
        << error;
    EXPECT_EQ(RecordToJson(outBack), RecordToJson(out));
    EXPECT_EQ(outBack.FileName, out.FileName);
    // MuxDelay is a float that passes through a JSON number, so it is compared with float
    // tolerance rather than exactly.
    EXPECT_FLOAT_EQ(outBack.MuxDelay, 0.7f);
    EXPECT_EQ(outBack.RecordingTime, 61'900'000);
    EXPECT_EQ(outBack.StreamInfo.Title, "标题");
    EXPECT_TRUE(outBack.VideoHook);
}

TEST(RecordsJson, MissingFieldsKeepDefaultsAndBadOnesAreNamed) {
    TOutputOptions out;
    std::string error;
    // Only AudioBitrate is given; every other field must keep its default, e.g. VideoBitrate stays
    // -1 and StartTime stays AV_NOPTS_VALUE.
    ASSERT_TRUE(RecordFromJson(nlohmann::json::parse(R"({"AudioBitrate": 64000})"), out, error));
    EXPECT_EQ(out.AudioBitrate, 64000);
    EXPECT_EQ(out.VideoBitrate, -1);
    EXPECT_EQ(out.StartTime, AV_NOPTS_VALUE);

    // Each case pairs a damaged record with the name its error must contain: a non-object record,
    // a string or out-of-range number for an integer, a number for a flag, a number for text, and
    // wrong types inside or in place of the nested StreamInfo, named by its dotted path.
    const struct {
        const char* text;
        const char* named;
    } bad[] = {
        {R"([1, 2])", "output record"},
        {R"({"AudioBitrate": "64000"})", "AudioBitrate"},
        {R"({"AudioBitrate": 99999999999})", "AudioBitrate"},
        {R"({"DisableAudio": 1})", "DisableAudio"},
        {R"({"FileName": 5})", "FileName"},
        {R"({"StreamInfo": {"Year": "x"}})", "StreamInfo.Year"},
        {R"({"StreamInfo": 3})", "StreamInfo"},
    };
    for (const auto& c : bad) {
        TOutputOptions o;
        // Cleared each time so a message left by an earlier case cannot satisfy this case's find.
        error.clear();
        EXPECT_FALSE(RecordFromJson(nlohmann::json::parse(c.text), o, error)) << c.text;
        EXPECT_NE(error.find(c.named), std::string::npos) << c.text << " -> " << error;
    }
    TInputOptions in;
    // A fractional number is refused for an integer field of the input record too.
    EXPECT_FALSE(RecordFromJson(nlohmann::json::parse(R"({"StartTime": 1.5})"), in, error));
    EXPECT_NE(error.find("StartTime"), std::string::npos);
}

} // namespace
