// Bad inputs through `kaleondat-cli convert` and `kaleondat-cli probe`. Every bad file sits in a
// batch between two good ones: each must end with its own message naming it, the good rows must
// still be converted, nothing may hang, and no source may change.

#include "bad_media.h"
#include "cli_runner.h"
#include "fixtures.h"
#include "sweep_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

namespace fs = std::filesystem;
using fixtures::Fixture;

namespace hardening {
using namespace clitest;
namespace {

enum class TOutcome {
    RefusedAtAdd, // never becomes a row; a message names it
    FailsInRun,   // becomes a row whose job ends with a message naming it; row stays "准备"
    Converts,     // becomes a row that ends "完成" with a playable output
};

struct TSweepCase {
    const char* name; // test name
    const char* file; // source file name
    int format;
    TOutcome outcome;
    // Lines the program must print to standard error ("%s" is the source's path).
    std::vector<const char*> messages;
    // What `probe` says: exit status and a line of its output ("%s" is the path).
    int probeExit;
    const char* probeSays;
    // For Converts: the output's duration range in seconds, and its video and audio streams.
    double minSeconds = 0, maxSeconds = 0;
    int outputVideos = 1, outputAudios = 1;
};

void PrintTo(const TSweepCase& c, std::ostream* os) {
    *os << c.name;
}

const char* kRefusedBox = "[提示] 无法识别的音频或视频文件！%s";

std::string LongName() {
    // 255 bytes: 20 three-byte characters, 191 letters and ".DAT".
    std::string name;
    for (int i = 0; i < 20; ++i)
        name += "长";
    name += std::string(191, 'a');
    return name + ".DAT";
}

const std::vector<TSweepCase>& Cases() {
    static const std::vector<TSweepCase> cases = {
        {"ZeroBytes",
         "empty.DAT",
         501,
         TOutcome::RefusedAtAdd,
         {"***文件打开失败 %s: could not find codec parameters", kRefusedBox},
         1,
         "%s: could not find codec parameters"},
        {"TextRenamedDat",
         "notes.DAT",
         501,
         TOutcome::RefusedAtAdd,
         {"***文件打开失败 %s: could not find codec parameters", kRefusedBox},
         1,
         "%s: could not find codec parameters"},
        {"TruncatedAt10Percent",
         "cut10.DAT",
         501,
         TOutcome::Converts,
         {},
         0,
         "File Name: %s",
         0.05,
         0.6},
        {"TruncatedAt50Percent",
         "cut50.DAT",
         501,
         TOutcome::Converts,
         {},
         0,
         "File Name: %s",
         1.0,
         2.0},
        {"TruncatedInsideAPacket",
         "truncated.DAT",
         501,
         TOutcome::Converts,
         {},
         0,
         "File Name: %s",
         1.2,
         2.4},
        {"RandomBytes",
         "random.DAT",
         501,
         TOutcome::RefusedAtAdd,
         {"***文件打开失败 %s: could not find codec parameters", kRefusedBox},
         1,
         "%s: could not find codec parameters"},
        {"HeaderThenGarbage",
         "garbage.DAT",
         501,
         TOutcome::Converts,
         {},
         0,
         "File Name: %s",
         0.0,
         0.6,
         1,
         0}, // the head holds video only
        {"Mp4WithoutIndex",
         "noindex.mp4",
         501,
         TOutcome::RefusedAtAdd,
         {"***文件打开失败 %s: Invalid data found when processing input", kRefusedBox},
         1,
         "%s: Invalid data found when processing input"},
        {"NoVideoIntoAVideoFormat",
         "tone.wav",
         501,
         TOutcome::Converts,
         {},
         0,
         "File Name: %s",
         1.8,
         2.2,
         0,
         1},
        // The demuxer refuses the size in its header (the library's code reads "Device or
        // resource busy" in this version); the message names the file all the same.
        {"HugePictureY4m",
         "huge.y4m",
         501,
         TOutcome::RefusedAtAdd,
         {"***文件打开失败 %s: ", kRefusedBox},
         1,
         "%s: "},
        // The image demuxer takes it; no picture can be decoded, so the job fails.
        {"HugePicturePgm",
         "huge.pgm",
         501,
         TOutcome::FailsInRun,
         {"%s: Cannot get resampling context"},
         0,
         "File Name: %s"},
        {"NonAsciiName",
         "视频 测试.DAT",
         501,
         TOutcome::Converts,
         {},
         0,
         "File Name: %s",
         2.7,
         3.3},
        {"NameOf255Bytes", nullptr, 501, TOutcome::Converts, {}, 0, "File Name: %s", 2.7, 3.3},
        {"DirectoryGivenAsFile",
         "folder.DAT",
         501,
         TOutcome::RefusedAtAdd,
         {"kaleondat-cli convert: %s: Is a directory"},
         1,
         "%s: Is a directory"},
        {"NamedPipe",
         "pipe.DAT",
         501,
         TOutcome::RefusedAtAdd,
         {"kaleondat-cli convert: %s: not a regular file"},
         1,
         "%s: not a regular file"},
        {"NoAudioIntoAnAudioFormat",
         "video_only.m1v",
         502,
         TOutcome::FailsInRun,
         {"%s: Output file #0 does not contain any stream"},
         0,
         "File Name: %s"},
    };
    return cases;
}

std::string FileOf(const TSweepCase& c) {
    return c.file ? c.file : LongName();
}

std::string Stem(const std::string& name) {
    return fs::path(name).stem().string();
}

void MakeSource(const TSweepCase& c, const TScratch& s) {
    const std::string to = s.Src(FileOf(c));
    const std::string dat = fixtures::Path(Fixture::VcdPalDat);
    const uint64_t datSize = fs::file_size(dat);
    const std::string name = c.name;
    if (name == "ZeroBytes")
        s.CopyOf(fixtures::Path(Fixture::EmptyDat), FileOf(c));
    else if (name == "TextRenamedDat")
        std::ofstream(to) << "Shopping list\n- rice\n- tea\n\nCall the shop before 5 pm.\n";
    else if (name == "TruncatedAt10Percent")
        WriteCut(dat, datSize / 10, to);
    else if (name == "TruncatedAt50Percent")
        WriteCut(dat, datSize / 2, to);
    else if (name == "TruncatedInsideAPacket")
        s.CopyOf(fixtures::Path(Fixture::TruncatedDat), FileOf(c));
    else if (name == "RandomBytes")
        WriteRandom(200000, 1, to);
    else if (name == "HeaderThenGarbage")
        WriteHeadAndGarbage(dat, 4096, 200000, to);
    else if (name == "Mp4WithoutIndex")
        WriteMp4WithoutIndex(fixtures::Path(Fixture::Mp4H264Aac), to);
    else if (name == "NoVideoIntoAVideoFormat")
        s.CopyOf(fixtures::Path(Fixture::WavAudio), FileOf(c));
    else if (name == "HugePictureY4m")
        WriteHugeY4m(to);
    else if (name == "HugePicturePgm")
        WriteHugePgm(to);
    else if (name == "NonAsciiName" || name == "NameOf255Bytes")
        s.CopyOf(dat, FileOf(c));
    else if (name == "DirectoryGivenAsFile")
        fs::create_directories(to);
    else if (name == "NamedPipe" && mkfifo(to.c_str(), 0600) != 0)
        throw std::runtime_error("cannot make a pipe at " + to);
    else if (name == "NoAudioIntoAnAudioFormat")
        WriteVideoElementaryStream(dat, to);
}

class BadInputSweep : public ::testing::TestWithParam<TSweepCase> {
protected:
    BadInputSweep() : s_("sweep") {}

    // The bad file between two good ones, two at a time. No single file may take 30 s; the
    // batch gets that much per file.
    CliResult RunBatch(const std::string& bad) {
        const TSweepCase& c = GetParam();
        for (const char* good : {"good_first.DAT", "good_last.DAT"})
            goods_.push_back(s_.CopyOf(fixtures::Path(Fixture::VcdPalDat), good));
        return RunCli({"convert", "--format", std::to_string(c.format), "--output-dir", s_.OutDir(),
                       "--jobs", "2", goods_[0], bad, goods_[1]},
                      std::chrono::seconds(90));
    }

    TScratch s_;
    std::vector<std::string> goods_;
};

// The last row line printed for `source`, split into its six fields.
std::vector<std::string> RowOf(const CliResult& r, const std::string& source) {
    for (int n = 1;; ++n) {
        const std::vector<std::string> row = LastRow(r.out, n);
        if (row.size() != 6)
            return {};
        if (row[1] == source)
            return row;
    }
}

TEST_P(BadInputSweep, EndsWithItsMessageAndTheBatchGoesOn) {
    const TSweepCase& c = GetParam();
    const TScratch& s = s_;
    MakeSource(c, s);
    const std::string source = s.Src(FileOf(c));
    const std::string hashBefore = FileSha256(source);
    const CliResult r = RunBatch(source);
    ASSERT_FALSE(r.timedOut) << r.Dump();
    ASSERT_EQ(r.termSignal, 0) << r.Dump();
    const std::string ext = c.format == 502 ? ".mp3" : ".avi";

    // The good rows on both sides are converted whatever happened in between.
    for (const std::string& good : goods_) {
        const std::vector<std::string> row = RowOf(r, good);
        ASSERT_EQ(row.size(), 6u) << good << "\n" << r.Dump();
        EXPECT_EQ(row[5], "完成") << good;
        const fixtures::MediaSummary m = fixtures::Summarize(s.Out(Stem(good) + ext));
        EXPECT_TRUE(m.opened) << m.error;
        EXPECT_NEAR(m.durationSec, 3.0, 0.3);
    }

    for (const char* message : c.messages)
        EXPECT_NE(r.err.find(WithFile(message, source)), std::string::npos)
            << WithFile(message, source) << "\n"
            << r.Dump();

    const std::vector<std::string> row = RowOf(r, source);
    const std::string output = s.Out(Stem(FileOf(c)) + ext);
    switch (c.outcome) {
    case TOutcome::RefusedAtAdd:
        EXPECT_TRUE(row.empty()) << "became a row";
        EXPECT_FALSE(fs::exists(output));
        break;
    case TOutcome::FailsInRun:
        ASSERT_EQ(row.size(), 6u) << r.Dump();
        EXPECT_EQ(row[5], "准备") << "a failed job leaves its row as it was";
        EXPECT_FALSE(fs::exists(output)) << "an empty output is deleted";
        EXPECT_EQ(r.exitCode, 1);
        break;
    case TOutcome::Converts: {
        ASSERT_EQ(row.size(), 6u) << r.Dump();
        EXPECT_EQ(row[5], "完成");
        const fixtures::MediaSummary m = fixtures::Summarize(output);
        ASSERT_TRUE(m.opened) << output << ": " << m.error;
        EXPECT_GE(m.durationSec, c.minSeconds);
        EXPECT_LE(m.durationSec, c.maxSeconds);
        EXPECT_EQ(m.count("video"), c.outputVideos);
        EXPECT_EQ(m.count("audio"), c.outputAudios);
        break;
    }
    }
    EXPECT_EQ(FileSha256(source), hashBefore) << "the source changed";
}

TEST_P(BadInputSweep, ProbeSaysWhatItIs) {
    const TSweepCase& c = GetParam();
    MakeSource(c, s_);
    const std::string source = s_.Src(FileOf(c));
    const CliResult r = RunCli({"probe", source});
    ASSERT_FALSE(r.timedOut) << r.Dump();
    EXPECT_EQ(r.exitCode, c.probeExit) << r.Dump();
    const std::string expected = WithFile(c.probeSays, source);
    if (c.probeExit == 0) {
        ASSERT_FALSE(r.out.empty());
        EXPECT_EQ(r.out.front(), expected + "\r");
    } else {
        EXPECT_NE(r.err.find(expected), std::string::npos) << expected << "\n" << r.Dump();
    }
}

INSTANTIATE_TEST_SUITE_P(, BadInputSweep, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<TSweepCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace hardening
