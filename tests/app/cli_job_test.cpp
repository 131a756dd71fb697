// The job verb of kaleondat-cli, run as a program: exit status, progress and terminate lines,
// the file it writes, and a stop by signal.

#include "cli_runner.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace clitest;

namespace {

// Counts the lines that start with `prefix`: `rfind(prefix, 0)` looks for it only at position 0,
// so 0 means a match at the start.
int CountPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    for (const auto& l : lines)
        if (l.rfind(prefix, 0) == 0)
            ++n;
    return n;
}

// Each test gets its own empty folder for the files the CLI writes, and loses it afterwards.
class CliJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        // A random number in the name keeps tests that run at the same time from sharing a folder.
        dir_ = std::filesystem::temp_directory_path() / ("kd_cli_" + std::to_string(rd()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        // The `error_code` overload does not throw, so a file that cannot be removed does not fail
        // the test.
        std::filesystem::remove_all(dir_, ec);
    }
    std::string Out(const std::string& name) const { return (dir_ / name).string(); }
    std::filesystem::path dir_;
};

// One short conversion must exit 0, print at least one progress line for task 0, and print exactly
// one terminate line. That terminate line must be the last line of stdout and report finished=1
// with no exception.
TEST_F(CliJobTest, ConvertsADatToAvi) {
    const std::string output = Out("out.avi");
    const CliResult r = RunCli({"job", fixtures::Path(fixtures::Fixture::VcdPalDat), output});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_GE(CountPrefix(r.out, "progress task=0 current_us="), 1);
    ASSERT_EQ(CountPrefix(r.out, "terminate "), 1);
    EXPECT_EQ(r.out.back(), "terminate task=0 finished=1 exception=0 message=");
    // The last progress line reports the whole clip.
    std::string lastProgress;
    for (const auto& l : r.out)
        if (l.rfind("progress ", 0) == 0)
            lastProgress = l;
    EXPECT_NE(lastProgress.find(" percent=99"), std::string::npos) << lastProgress;
    // Log lines: "#<thread>.<level>: <message>".
    EXPECT_NE(r.err.find(".6: Stream mapping:"), std::string::npos) << r.err;
    const fixtures::MediaSummary out = fixtures::Summarize(output);
    ASSERT_TRUE(out.opened) << out.error;
    EXPECT_EQ(out.format, "avi");
    EXPECT_EQ(out.count("video"), 1);
    EXPECT_EQ(out.count("audio"), 1);
    // The output must keep the source's length of about 3 s, within 0.1 s either way.
    EXPECT_NEAR(out.durationSec, 3.0, 0.1);
}

// A missing input is refused before any job runs. The exit status is 2, stderr names the path with
// the system's reason, no terminate line is printed, and no output file is created.
TEST_F(CliJobTest, MissingInputExitsWithTwoAndTheReason) {
    const std::string missing = Out("missing.DAT");
    const CliResult r = RunCli({"job", missing, Out("x.avi")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(missing + ": No such file or directory"), std::string::npos) << r.err;
    EXPECT_EQ(CountPrefix(r.out, "terminate "), 0);
    EXPECT_FALSE(std::filesystem::exists(Out("x.avi")));
}

TEST_F(CliJobTest, UsageErrorExitsWithTwo) {
    // `job` with one argument instead of input and output is a usage error.
    EXPECT_EQ(RunCli({"job", "only-one-argument"}).exitCode, 2);
}

// The callback receives each stdout line as it arrives, together with the child's pid. That lets
// the test interrupt the job while it is running.
TEST_F(CliJobTest, SigintStopsTheJobAndFinishesTheFile) {
    const std::string output = Out("long.avi");
    bool signalled = false;
    // Read at the input's own pace: a conversion of 30 s would otherwise be over before the
    // first progress line.
    const CliResult r = RunCli(
        {"job", "--input-options", "re=1", fixtures::Path(fixtures::Fixture::Long30sDat), output},
        std::chrono::seconds(60), [&](const std::string& line, pid_t pid) {
            // `signalled` limits the signal to the first progress line, so SIGINT is sent once.
            if (!signalled && line.rfind("progress ", 0) == 0) {
                signalled = true;
                kill(pid, SIGINT);
            }
        });
    // Without a progress line no signal was sent, and the checks below would test nothing.
    ASSERT_TRUE(signalled) << "no progress line came";
    EXPECT_EQ(r.exitCode, 1) << r.err;
    ASSERT_EQ(CountPrefix(r.out, "terminate "), 1);
    // A stopped job exits with 1. It still ends with one terminate line, but with finished=0.
    EXPECT_EQ(r.out.back(), "terminate task=0 finished=0 exception=0 message=");
    const fixtures::MediaSummary out = fixtures::Summarize(output);
    ASSERT_TRUE(out.opened) << out.error;
    EXPECT_EQ(out.count("video"), 1);
    EXPECT_GT(out.durationSec, 0.0);
    // Under 29 s of a 30 s input, yet with decodable video: the stop left a short but playable
    // file.
    EXPECT_LT(out.durationSec, 29.0);
    EXPECT_GT(fixtures::CountDecoded(output, "video"), 0);
}

} // namespace

namespace {

// Returns the whole file as raw bytes, or an empty string when it cannot be opened.
std::string ReadBytes(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    std::string data;
    if (!f)
        return data;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        data.append(buf, n);
    std::fclose(f);
    return data;
}

} // namespace

TEST_F(CliJobTest, OutputOptionTextSetsCodecsSizesAndRatesInBothLineForms) {
    const std::string dat = fixtures::Path(fixtures::Fixture::VcdPalDat);
    const std::string longDat = fixtures::Path(fixtures::Fixture::Long30sDat);
    const std::string keys[] = {"vcodec=mpeg4",      "b=800000", "s=320x240", "r=15",
                                "acodec=libmp3lame", "ab=64000", "ar=22050",  "ac=1"};
    std::string withToken, withBreaks;
    for (const std::string& k : keys) {
        // The separator goes only between keys. `withToken` joins them with the literal text
        // `<CRLF>` and `withBreaks` joins them with real CR LF, giving two spellings of the same
        // eight options.
        withToken += (withToken.empty() ? "" : "<CRLF>") + k;
        withBreaks += (withBreaks.empty() ? "" : "\r\n") + k;
    }
    // 30 s, so that the encoder's rate control has settled when the bit-rate is measured.
    const CliResult a = RunCli({"job", longDat, "--output-options", withToken, Out("token.avi")});
    ASSERT_EQ(a.exitCode, 0) << a.err;
    const auto s = fixtures::Summarize(Out("token.avi"));
    ASSERT_TRUE(s.opened) << s.error;
    const auto* v = s.first("video");
    const auto* au = s.first("audio");
    ASSERT_TRUE(v && au);
    EXPECT_EQ(v->codec, "mpeg4");
    EXPECT_EQ(v->width, 320);
    EXPECT_EQ(v->height, 240);
    EXPECT_NEAR(v->fps, 15.0, 0.01);
    EXPECT_EQ(au->codec, "mp3");
    EXPECT_EQ(au->sampleRate, 22050);
    EXPECT_EQ(au->channels, 1);
    EXPECT_EQ(au->bitRate, 64000);
    // The video bit-rate lands near the asked 800 kbit/s over the whole file.
    const double seconds = s.durationSec;
    const double videoKbps =
        (static_cast<double>(ReadBytes(Out("token.avi")).size()) * 8 / seconds - 64000) / 1000;
    EXPECT_GT(videoKbps, 720);
    EXPECT_LT(videoKbps, 900);

    // The same text with real line breaks makes the same file.
    const CliResult c = RunCli({"job", dat, "--output-options", withToken, Out("short.avi")});
    const CliResult b = RunCli({"job", dat, "--output-options", withBreaks, Out("breaks.avi")});
    ASSERT_EQ(c.exitCode, 0) << c.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    // Comparing whole files byte for byte shows that the two spellings of line breaks are parsed
    // the same way.
    EXPECT_EQ(ReadBytes(Out("short.avi")), ReadBytes(Out("breaks.avi")));
}

TEST_F(CliJobTest, RefusedOptionExitsWithTwoAndTheMessage) {
    const std::string dat = fixtures::Path(fixtures::Fixture::VcdPalDat);
    // A value the option rejects stops the job before any output is written. The exit status is 2
    // and stderr carries the option's own message.
    const CliResult r = RunCli({"job", dat, "--output-options", "r=abc", Out("bad.avi")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("Incorrect frame rate"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(Out("bad.avi")));

    // Input options are checked the same way: a bad `ss` duration exits with 2 and names the key
    // and the value.
    const CliResult in = RunCli({"job", "--input-options", "ss=later", dat, Out("bad2.avi")});
    EXPECT_EQ(in.exitCode, 2);
    EXPECT_NE(in.err.find("Invalid duration specification for ss: later"), std::string::npos)
        << in.err;
    // An option text in the wrong place is a usage error.
    EXPECT_EQ(RunCli({"job", dat, Out("x.avi"), "--output-options", "b=1"}).exitCode, 2);
}

TEST_F(CliJobTest, InputOptionTextSeeksTheInput) {
    const CliResult r = RunCli({"job", "--input-options", "ss=10",
                                fixtures::Path(fixtures::Fixture::Long30sDat), Out("cut.avi")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto s = fixtures::Summarize(Out("cut.avi"));
    ASSERT_TRUE(s.first("video"));
    // Seeking 10 s into the 30 s input leaves about 20 s of output.
    EXPECT_NEAR(s.durationSec, 20.0, 0.3);
}

TEST_F(CliJobTest, NewStreamGroupsAddStreamsInTextOrder) {
    const std::string dat = fixtures::Path(fixtures::Fixture::VcdPalDat);
    const CliResult r =
        RunCli({"job", dat, "--output-options",
                "vcodec=mpeg4<CRLF>newvideo=<CRLF>vcodec=wmv2<CRLF>newvideo=<CRLF>acodec=mp2<CRLF>"
                "t=1<CRLF>acodec=ac3<CRLF>newaudio=",
                Out("groups.mkv")});
    // The default stream plus two `newvideo=` markers should give three video streams; the default
    // plus one `newaudio=` should give two audio streams.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto s = fixtures::Summarize(Out("groups.mkv"));
    std::vector<std::string> video, audio;
    // Streams are split by kind: every stream that is not video goes into the audio list.
    for (const auto& st : s.streams)
        (st.kind == "video" ? video : audio).push_back(st.codec);
    // The first occurrence of a key is the first stream's default and the first group's value.
    EXPECT_EQ(video, (std::vector<std::string>{"mpeg4", "mpeg4", "wmv2"}));
    EXPECT_EQ(audio, (std::vector<std::string>{"mp2", "mp2"}));
}
