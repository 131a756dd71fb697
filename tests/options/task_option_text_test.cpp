/*
 * Tests how a task's option text is split into key=value lines and applied to input and output
 * files. SplitTaskOptionText accepts a literal <CRLF> token as well as real \r\n, \n or \r breaks.
 * ApplyInputOptionText applies only part of the keys to an input and stops at the first failing
 * option. TOutputOptionText and ApplyOutputOptionText apply codecs, presets, plain keys and size
 * in stages around the target and record steps supplied in TOutputOpenSteps, then call openOutput,
 * and after it create one stream per newvideo, newaudio or newsubtitle group. TFakeOptionJob
 * records each created stream as a string, so tests can compare the codec, size and filters each
 * stream saw.
 */
#include "task_option_text.h"

#include "ffmpeg_exception.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

// Flattens lines into key=value strings so a whole split compares in one EXPECT_EQ; a line with no
// '=' therefore shows up as key=.
std::vector<std::string> Keys(const std::vector<TOptionLine>& lines) {
    std::vector<std::string> out;
    for (const TOptionLine& l : lines)
        out.push_back(l.key + "=" + l.value);
    return out;
}

struct TSplitRow {
    std::string text;
    std::vector<std::string> lines;
};

class TaskTextSplit : public ::testing::TestWithParam<TSplitRow> {};

TEST_P(TaskTextSplit, GivesTheLines) {
    EXPECT_EQ(Keys(SplitTaskOptionText(GetParam().text)), GetParam().lines);
}

// The rows show the rules. The <CRLF> token is case-sensitive (<crlf> stays text), and blank lines
// are dropped. The text is trimmed at both ends, but inner lines keep their spaces. Only the key
// is lower-cased, and the first '=' splits the key from the value. A line with an empty key, such
// as =5, disappears.
INSTANTIATE_TEST_SUITE_P(
    Table, TaskTextSplit,
    ::testing::Values(TSplitRow{"vcodec=mpeg4<CRLF>b=800000", {"vcodec=mpeg4", "b=800000"}},
                      TSplitRow{"vcodec=mpeg4\r\nb=800000", {"vcodec=mpeg4", "b=800000"}},
                      TSplitRow{"vcodec=mpeg4\nb=800000", {"vcodec=mpeg4", "b=800000"}},
                      TSplitRow{"vcodec=mpeg4\rb=800000", {"vcodec=mpeg4", "b=800000"}},
                      TSplitRow{"  \r\n vf=scale=1:2 , x \r\n\r\n", {"vf=scale=1:2 , x"}},
                      TSplitRow{"g=1\n Vf= scale \nb=2", {"g=1", " vf= scale ", "b=2"}},
                      TSplitRow{"VCodec=MPEG4", {"vcodec=MPEG4"}},
                      TSplitRow{"vcodec =mpeg4", {"vcodec =mpeg4"}},
                      TSplitRow{"metadata=title=a<CRLF><CRLF>an<CRLF>=5",
                                {"metadata=title=a", "an="}},
                      TSplitRow{"a<crlf>b", {"a<crlf>b="}}));

class TaskText : public ::testing::Test {
protected:
    void SetUp() override { ClearLog(); }
    TOptionState s;
    TFakeOptionJob job{s};
};

TEST_F(TaskText, KeysAreLowerCasedButNotTrimmed) {
    ApplyInputOptionText(s, job, "VCodec=mpeg4");
    EXPECT_EQ(s.video.codecName, "mpeg4");
    s.Reset();
    // Keys are never trimmed, so "vcodec " is an unknown key: it leaves the codec empty and, as
    // the empty log shows, is dropped without a log line.
    ApplyInputOptionText(s, job, "vcodec =mpeg4");
    EXPECT_EQ(s.video.codecName, "");
    EXPECT_TRUE(LoggedLines().empty());
}

TEST_F(TaskText, AnAloneDisablesAudioAndZeroLeavesItOn) {
    // A key with no '=' gets an empty value, which for an means disabled; an=0 leaves audio
    // enabled.
    ApplyInputOptionText(s, job, "an");
    EXPECT_TRUE(s.audio.disabled);
    s.Reset();
    ApplyInputOptionText(s, job, "an=0");
    EXPECT_FALSE(s.audio.disabled);
}

TEST_F(TaskText, AnInputTakesCodecsAndSizeButNoPresetsFiltersOrNewStreams) {
    job.outputCount = 1;
    ApplyInputOptionText(s, job,
                         "vcodec=h264<CRLF>acodec=mp3<CRLF>s=320x240<CRLF>vpre=nosuch<CRLF>"
                         "vf=scale=1:1<CRLF>vfilters=x<CRLF>newvideo=<CRLF>r=15");
    EXPECT_EQ(s.video.codecName, "h264");
    EXPECT_EQ(s.audio.codecName, "mp3");
    EXPECT_EQ(s.frameWidth, 320);
    EXPECT_EQ(s.frameHeight, 240);
    // An unknown vpre name raises no error, so presets are not applied to inputs. vf and vfilters
    // leave the filters empty and newvideo adds no stream, while the r line after them is still
    // applied.
    EXPECT_EQ(s.videoFilters, "");
    EXPECT_TRUE(job.videoStreams.empty());
    EXPECT_EQ(s.frameRate.num, 15);
}

TEST_F(TaskText, AnOptionErrorEndsTheText) {
    EXPECT_THROW(
        {
            try {
                // ar is applied, r=fast throws, and ac=1 after it is never reached, so the
                // channels keep their default of 2.
                ApplyInputOptionText(s, job, "ar=22050<CRLF>r=fast<CRLF>ac=1");
            } catch (const FFmpegException& e) {
                EXPECT_STREQ(e.what(), "Incorrect frame rate");
                throw;
            }
        },
        FFmpegException);
    EXPECT_EQ(s.audioSampleRate, 22050);
    EXPECT_EQ(s.audioChannels, 2);
}

TEST_F(TaskText, DefaultsListHasTheRecordFirstThenThePerStreamLines) {
    TOutputStreamDefaults record;
    record.audioCodec = "mp2";
    record.frameSize = "640x480";
    // The record's fields come first as def_ lines. From the text, only codec, filter and size
    // keys are listed: the first one of a kind that the record did not already cover also gets a
    // def_ line (def_vcodec, def_vf), while acodec and s do not because the record set them.
    // vfilters is listed as vf, and b=1 and the empty vpre= are left out.
    TOutputOptionText text(
        "acodec=ac3\nvcodec=mpeg4\nvfilters=hflip\nb=1\nvcodec=wmv2\nvpre=\ns=qcif", record);
    using L = std::pair<std::string, std::string>;
    EXPECT_EQ(text.Defaults().Lines(), (std::vector<L>{{"def_acodec", "mp2"},
                                                       {"def_s", "640x480"},
                                                       {"acodec", "ac3"},
                                                       {"def_vcodec", "mpeg4"},
                                                       {"vcodec", "mpeg4"},
                                                       {"def_vf", "hflip"},
                                                       {"vf", "hflip"},
                                                       {"vcodec", "wmv2"},
                                                       {"s", "qcif"}}));
}

// The whole output order with the fake job's stream constructors.
bool OpenWith(TOptionState& s, TFakeOptionJob& job, const std::string& text,
              const TOutputStreamDefaults& record, std::vector<std::string>* order = nullptr) {
    // The two step callbacks only note that they ran; the record step also notes the pending video
    // codec and frame width at that moment. openOutput lets the fake job create one stream per
    // enabled kind.
    TOutputOpenSteps steps;
    steps.applyTarget = [&] {
        if (order)
            order->push_back("target");
    };
    steps.applyRecordFields = [&] {
        if (order)
            order->push_back("record:" + s.video.codecName + ":" + std::to_string(s.frameWidth));
    };
    steps.openOutput = [&] {
        job.OpenOutput();
        return true;
    };
    return ApplyOutputOptionText(s, job, text, record, steps);
}

TEST_F(TaskText, NewVideoGroupsTakeTheCodecsInTextOrder) {
    // The open creates the first stream from the default, here the first vcodec line. Each
    // newvideo= then adds a stream with the codec line before it, giving mpeg4, mpeg4, wmv2.
    ASSERT_TRUE(OpenWith(s, job, "vcodec=mpeg4\nnewvideo=\nvcodec=wmv2\nnewvideo=", {}));
    ASSERT_EQ(job.videoStreams.size(), 3u);
    EXPECT_EQ(job.videoStreams[0].substr(0, 5), "mpeg4");
    EXPECT_EQ(job.videoStreams[1].substr(0, 5), "mpeg4");
    EXPECT_EQ(job.videoStreams[2].substr(0, 4), "wmv2");
}

TEST_F(TaskText, TheRecordsCodecServesTheFirstStream) {
    TOutputStreamDefaults record;
    record.audioCodec = "mp2";
    // The record's codec goes to the stream the open creates, and the text's acodec=ac3 goes only
    // to the newaudio group after it.
    ASSERT_TRUE(OpenWith(s, job, "acodec=ac3<CRLF>newaudio=", record));
    EXPECT_EQ(job.audioStreams, (std::vector<std::string>{"mp2", "ac3"}));
}

TEST_F(TaskText, AGroupWithNoLineLeftTakesTheDefault) {
    TOutputStreamDefaults record;
    record.videoCodec = "mpeg4";
    // Groups with no codec line of their own fall back to the default, so the opened stream and
    // both newvideo streams all get mpeg4.
    ASSERT_TRUE(OpenWith(s, job, "newvideo=<CRLF>newvideo=", record));
    ASSERT_EQ(job.videoStreams.size(), 3u);
    for (const std::string& stream : job.videoStreams)
        EXPECT_EQ(stream.substr(0, 5), "mpeg4");
}

TEST_F(TaskText, VfiltersAndVfAreOneKey) {
    // vfilters counts as vf, so the first filter line is the default for the opened stream, and
    // each group keeps the filter line before it.
    ASSERT_TRUE(OpenWith(s, job, "vfilters=hflip<CRLF>newvideo=<CRLF>vf=vflip<CRLF>newvideo=", {}));
    ASSERT_EQ(job.videoStreams.size(), 3u);
    EXPECT_NE(job.videoStreams[0].find("vf=hflip"), std::string::npos) << job.videoStreams[0];
    EXPECT_NE(job.videoStreams[1].find("vf=hflip"), std::string::npos) << job.videoStreams[1];
    EXPECT_NE(job.videoStreams[2].find("vf=vflip"), std::string::npos) << job.videoStreams[2];
}

TEST_F(TaskText, StepsRunInOrderAndTheRecordSizeComesLast) {
    TOutputStreamDefaults record;
    record.frameSize = "320x240";
    std::vector<std::string> order;
    // The record step sees the text's codec but a width of 0. The opened stream gets the record's
    // size, and the newvideo group gets the text's s=640x480.
    ASSERT_TRUE(OpenWith(s, job, "vcodec=mpeg4<CRLF>s=640x480<CRLF>newvideo=", record, &order));
    EXPECT_EQ(order, (std::vector<std::string>{"target", "record:mpeg4:0"}))
        << "codecs come before the record's fields, the size after them";
    ASSERT_EQ(job.videoStreams.size(), 2u);
    EXPECT_EQ(job.videoStreams[0], "mpeg4 320x240");
    EXPECT_EQ(job.videoStreams[1], "mpeg4 640x480");
}

TEST_F(TaskText, PresetsComeBeforeThePlainKeysSoTheTextCanOverrideThem) {
    // The preset sets a gop size of 250, but g=30 from the text is applied after the preset and
    // wins, even though g comes first in the text.
    ASSERT_TRUE(OpenWith(s, job, "g=30<CRLF>vcodec=libx264<CRLF>vpre=fast", {}));
    EXPECT_EQ(s.generic.CodecOptions(AVMEDIA_TYPE_VIDEO)->gop_size, 30);
}

TEST_F(TaskText, AFailedOpenAddsNoStreamsAndAnErrorStopsBeforeTheOpen) {
    TOutputOpenSteps steps;
    bool opened = false;
    steps.openOutput = [&] {
        opened = true;
        return false;
    };
    // When openOutput reports failure, the call returns false and the newvideo group adds no
    // stream.
    EXPECT_FALSE(ApplyOutputOptionText(s, job, "newvideo=", {}, steps));
    EXPECT_TRUE(opened);
    EXPECT_TRUE(job.videoStreams.empty());
    opened = false;
    // qscale=0 throws during the option stages, before openOutput would run.
    EXPECT_THROW(ApplyOutputOptionText(s, job, "qscale=0", {}, steps), FFmpegException);
    EXPECT_FALSE(opened);
}

// The command-line example: the same output settings whichever way the lines are broken.
TEST_F(TaskText, TokenAndRealLineBreaksGiveTheSameOutputSettings) {
    const std::string oneLine = "vcodec=mpeg4<CRLF>b=800000<CRLF>s=320x240<CRLF>r=15<CRLF>"
                                "acodec=libmp3lame<CRLF>ab=64000<CRLF>ar=22050<CRLF>ac=1";
    std::string broken = oneLine;
    // Replaces each 6-character token with a real \r\n to build the same text with real breaks.
    for (size_t at; (at = broken.find("<CRLF>")) != std::string::npos;)
        broken.replace(at, 6, "\r\n");
    for (const std::string& text : {oneLine, broken}) {
        TOptionState st;
        TFakeOptionJob fake(st);
        // Runs the four option stages by hand, in the order codecs, presets, plain keys, size and
        // filters, with no target, record or open step.
        TOutputOptionText output(text, {});
        output.ApplyCodecs(st, fake);
        output.ApplyPresets(st, fake);
        output.ApplyPlainKeys(st, fake);
        output.ApplySizeAndFilters(st, fake);
        EXPECT_EQ(st.video.codecName, "mpeg4");
        EXPECT_EQ(st.audio.codecName, "libmp3lame");
        // b is stored per media type: the video b and the audio ab both end up as the b option of
        // their own kind.
        EXPECT_EQ(st.generic.GetInt(AVMEDIA_TYPE_VIDEO, "b"), 800000);
        EXPECT_EQ(st.generic.GetInt(AVMEDIA_TYPE_AUDIO, "b"), 64000);
        EXPECT_EQ(st.frameWidth, 320);
        EXPECT_EQ(st.frameHeight, 240);
        EXPECT_EQ(st.frameRate.num, 15);
        EXPECT_EQ(st.frameRate.den, 1);
        EXPECT_EQ(st.audioSampleRate, 22050);
        EXPECT_EQ(st.audioChannels, 1);
    }
}

} // namespace
