// The formats and convert verbs of kaleondat-cli, run as a program: the catalogue listing, a
// batch converted with two files at once, usage errors that list the valid items, the default
// output folder of the settings file, a range, a file that cannot be read, and a stop by signal.

#include "cli_runner.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using fixtures::Fixture;

using namespace clitest;

namespace {

// Each test gets a fresh folder under the system temp directory, with src for copied fixtures and
// home for the settings. HOME and KALEONDAT_CONFIG_DIR are changed in the test process itself, so
// every program RunCli starts afterwards sees them.
class ConvertCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        // The random_device number keeps test runs from sharing a folder, but nothing checks
        // whether the folder already exists.
        dir_ = fs::temp_directory_path() / ("kd_convert_" + std::to_string(rd()));
        fs::create_directories(dir_ / "src");
        fs::create_directories(dir_ / "home");
        // Inherited by the program: its settings file and default folder are the test's own.
        setenv("HOME", (dir_ / "home").c_str(), 1);
        // The config folder is not created here; the settings test checks that the program itself
        // writes system.ini into it.
        setenv("KALEONDAT_CONFIG_DIR", (dir_ / "config").c_str(), 1);
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        fs::remove_all(dir_, ec);
    }
    // Copies a fixture into src under the given name, overwriting any earlier copy, and returns
    // the path. The name's stem becomes the output's name, so a.DAT converts to a.avi.
    std::string Src(Fixture which, const std::string& name) const {
        const fs::path to = dir_ / "src" / name;
        fs::copy_file(fixtures::Path(which), to, fs::copy_options::overwrite_existing);
        return to.string();
    }
    // Only builds the path; the fixture never creates the out folder.
    std::string Out(const std::string& name) const { return (dir_ / "out" / name).string(); }
    std::string OutDir() const { return (dir_ / "out").string(); }
    fs::path dir_;
};

// Each line of the formats listing has five tab-separated fields: the code, the group, the name,
// the extension (a leading dot) and the ending the file gets, which can differ from the extension,
// as entry 508 shows.
TEST_F(ConvertCliTest, FormatsListsTheWholeCatalogue) {
    const CliResult r = RunCli({"formats"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.out.size(), 81u);
    std::set<std::string> codes;
    for (const std::string& line : r.out) {
        const std::vector<std::string> f = Split(line, "\t");
        ASSERT_EQ(f.size(), 5u) << line;
        codes.insert(f[0]);
        EXPECT_EQ(f[3].front(), '.') << line;
    }
    // 81 lines with 81 distinct codes means no code is listed twice.
    EXPECT_EQ(codes.size(), 81u);
    EXPECT_EQ(r.out.front(), "500\tDAT及常用视频格式\tMP4视频格式\t.mp4\t.mp4");
    EXPECT_NE(
        std::find(r.out.begin(), r.out.end(), "501\tDAT及常用视频格式\tAVI视频格式\t.avi\t.avi"),
        r.out.end());
    EXPECT_NE(std::find(r.out.begin(), r.out.end(),
                        "508\tDAT及常用视频格式\tiPhone视频格式\t.mp4\t.ipod.mp4"),
              r.out.end());
    // A code that is missing from the listing is refused by convert as a usage error.
    EXPECT_EQ(codes.count("210"), 0u) << "210 has no catalogue entry";
}

// Three copies of one fixture, with two jobs, so two rows convert at once while the third waits.
TEST_F(ConvertCliTest, ThreeDatsWithTwoJobsEndDoneWithThreePlayableAvis) {
    const CliResult r = RunCli({"convert", "--format", "501", Src(Fixture::VcdPalDat, "a.DAT"),
                                Src(Fixture::VcdPalDat, "b.DAT"), Src(Fixture::VcdPalDat, "c.DAT"),
                                "--jobs", "2", "--output-dir", OutDir()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // A command line keeps the order of its arguments (the reverse walk is the dialog's).
    const char* names[] = {"a", "b", "c"};
    for (int n = 1; n <= 3; ++n) {
        // LastRow gives the fields of the last line printed for row n. Index 1 holds the source
        // path, 2 the format, 3 the duration, 4 the percent and 5 the status.
        const std::vector<std::string> row = LastRow(r.out, n);
        ASSERT_EQ(row.size(), 6u) << n;
        EXPECT_EQ(row[1], (dir_ / "src" / (std::string(names[n - 1]) + ".DAT")).string());
        EXPECT_EQ(row[2], "AVI");
        // The duration field carries this unit marker after the number.
        EXPECT_NE(row[3].find("   (秒)"), std::string::npos) << row[3];
        EXPECT_EQ(row[4], "100");
        EXPECT_EQ(row[5], "完成");
    }
    // A row's first line is the added row: "0", no progress, "准备".
    EXPECT_NE(std::find_if(r.out.begin(), r.out.end(),
                           [](const std::string& l) {
                               // rfind with position 0 tests for a prefix, so only lines that
                               // begin with row 1 count.
                               return l.rfind("row 1 | ", 0) == 0 &&
                                      l.find(" | AVI | 0 |  | 准备") != std::string::npos;
                           }),
              r.out.end());
    // At least one progress line must have been printed while a row was running.
    EXPECT_NE(std::find_if(
                  r.out.begin(), r.out.end(),
                  [](const std::string& l) { return l.find(" | 转换中...") != std::string::npos; }),
              r.out.end());
    // The load message goes to standard error, not to the row lines.
    EXPECT_NE(r.err.find("装入成功."), std::string::npos);
    for (const char* name : {"a.avi", "b.avi", "c.avi"}) {
        const fixtures::MediaSummary s = fixtures::Summarize(Out(name));
        ASSERT_TRUE(s.opened) << name << ": " << s.error;
        EXPECT_EQ(s.format, "avi");
        ASSERT_NE(s.first("video"), nullptr);
        EXPECT_EQ(s.first("video")->codec, "mpeg4");
        ASSERT_NE(s.first("audio"), nullptr);
        EXPECT_EQ(s.first("audio")->codec, "mp3");
        // The fixture lasts about 3 s; 0.3 s of slack covers the frame and packet rounding at the
        // ends.
        EXPECT_NEAR(s.durationSec, 3.0, 0.3);
        // More than 60 decoded frames shows the file holds real video, not only a header.
        EXPECT_GT(fixtures::CountDecoded(Out(name), "video"), 60);
    }
}

TEST_F(ConvertCliTest, AWrongPickIsAUsageErrorListingTheValidItems) {
    const std::string dat = Src(Fixture::VcdPalDat, "a.DAT");
    CliResult r = RunCli({"convert", "--format", "501", "--pick", "VideoEncoders=Nope",
                          "--output-dir", OutDir(), dat});
    // Exit status 2 marks a usage error. The message names the rejected item and then quotes every
    // valid item, separated by ", ".
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("'Nope' is not an item of VideoEncoders"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\"Divx 5 视频压缩器\", \"MPEG4 视频压缩器\""), std::string::npos)
        << r.err;
    // A usage error stops the run before any row is printed or any file is written.
    EXPECT_TRUE(r.out.empty());
    EXPECT_FALSE(fs::exists(Out("a.avi")));

    // An unknown list name is refused too, and the message names the valid lists. No --output-dir
    // is needed, because the check fails first.
    r = RunCli({"convert", "--format", "501", "--pick", "Colour=red", dat});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("VideoEncoders"), std::string::npos) << r.err;

    r = RunCli({"convert", "--format", "210", dat});
    EXPECT_EQ(r.exitCode, 2) << "210 has no catalogue entry";
    r = RunCli({"convert", "--format", "502", "--effect", "hflip", dat});
    EXPECT_EQ(r.exitCode, 2) << "no effects on an audio format";
    // The same file given twice is enough to break the one-file rule for --range.
    r = RunCli({"convert", "--format", "501", "--range", "00:00:01-00:00:02", dat, dat});
    EXPECT_EQ(r.exitCode, 2) << "a range is for one file only";
}

TEST_F(ConvertCliTest, PicksActInOrderWithTheEncoderRefill) {
    // Code 1 with "Mjpeg" refills the bit rates (from 128 kbps up to 9000 kbps); "3000 kbps" is
    // only an item after that refill, and the later pick of the H.264 encoder refills them again.
    const std::string dat = Src(Fixture::VcdPalDat, "a.DAT");
    // Picks apply in argument order against the current items, so this single pick fails: format
    // 1's first bit-rate list does not contain 3000 kbps.
    CliResult r = RunCli({"convert", "--format", "1", "--pick", "VideoBitrates=3000 kbps(高质量)",
                          "--output-dir", OutDir(), dat});
    EXPECT_EQ(r.exitCode, 2) << "not an item before the refill";
    r = RunCli({"convert", "--format", "1", "--pick", "VideoEncoders=Mjpeg 视频压缩器", "--pick",
                "VideoBitrates=3000 kbps(高质量)", "--pick", "VideoEncoders=H264/AVC高清视频压缩器",
                "--pick", "VideoBitrates=528 kbps(中等质量)", "--output-dir", OutDir(), dat});
    // All four picks are accepted, the second only after the first pick's refill and the fourth
    // only after the third pick's refill.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const fixtures::MediaSummary s = fixtures::Summarize(Out("a.avi"));
    ASSERT_TRUE(s.opened) << s.error;
    ASSERT_NE(s.first("video"), nullptr);
    // The last encoder pick is the one that takes effect.
    EXPECT_EQ(s.first("video")->codec, "h264");
}

TEST_F(ConvertCliTest, TheDefaultOutputFolderComesFromTheSettingsFile) {
    // Without --output-dir the file goes into the default folder named in the settings file, here
    // under the test's HOME.
    const CliResult r = RunCli({"convert", "--format", "502", Src(Fixture::VcdPalDat, "a.DAT")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const fs::path out = dir_ / "home" / "Video_Directory" / "a.mp3";
    const fixtures::MediaSummary s = fixtures::Summarize(out.string());
    ASSERT_TRUE(s.opened) << s.error;
    // Format 502 is audio only: the output has no video stream at all.
    EXPECT_EQ(s.count("video"), 0);
    EXPECT_EQ(s.first("audio")->codec, "mp3");
    // The settings file is written into KALEONDAT_CONFIG_DIR, which SetUp left uncreated.
    EXPECT_TRUE(fs::exists(dir_ / "config" / "system.ini"));
}

TEST_F(ConvertCliTest, ARangeCutsTheSingleFile) {
    const CliResult r = RunCli({"convert", "--format", "501", "--range", "00:00:01-00:00:02",
                                "--output-dir", OutDir(), Src(Fixture::VcdPalDat, "a.DAT")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const fixtures::MediaSummary s = fixtures::Summarize(Out("a.avi"));
    ASSERT_TRUE(s.opened) << s.error;
    // The range 00:00:01-00:00:02 asks for 1 s; 0.25 s of slack allows for cutting at frame
    // boundaries.
    EXPECT_NEAR(s.durationSec, 1.0, 0.25);
}

TEST_F(ConvertCliTest, AnUnreadableFileFailsWithTheMessage) {
    const std::string bad = Src(Fixture::EmptyDat, "empty.DAT");
    const CliResult r = RunCli({"convert", "--format", "501", "--output-dir", OutDir(), bad});
    // A file that cannot be read gives status 1 rather than 2. The message ends with the file's
    // path, and no row is printed.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("无法识别的音频或视频文件！" + bad), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
}

TEST_F(ConvertCliTest, SigintStopsTheRunAndMarksTheRowsStopped) {
    // The flag makes the callback send SIGINT only once, although it runs for every line the
    // program prints.
    bool signalled = false;
    const CliResult r =
        // H.264 at 1280x720: slow enough that the first progress line comes long before the end.
        RunCli({"convert", "--format", "501", "--pick", "VideoEncoders=H264/AVC高清视频压缩器",
                "--pick", "FrameSizes=1280*720", "--output-dir", OutDir(),
                Src(Fixture::Long30sDat, "x.DAT"), Src(Fixture::Long30sDat, "y.DAT")},
               std::chrono::seconds(60), [&](const std::string& line, pid_t pid) {
                   if (!signalled && line.find(" | 转换中...") != std::string::npos) {
                       signalled = true;
                       kill(pid, SIGINT);
                   }
               });
    ASSERT_TRUE(signalled) << "no row reported progress";
    // A run stopped by SIGINT exits with status 1 and does not die of the signal.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::vector<std::string> first = LastRow(r.out, 1);
    const std::vector<std::string> second = LastRow(r.out, 2);
    ASSERT_EQ(first.size(), 6u);
    ASSERT_EQ(second.size(), 6u);
    EXPECT_EQ(first[5], "停止");
    EXPECT_EQ(second[5], "准备") << "the waiting file never started";
    // The stopped output is finished properly under its name; the waiting file left nothing.
    const fixtures::MediaSummary s = fixtures::Summarize(Out("x.avi"));
    ASSERT_TRUE(s.opened) << s.error;
    // The stopped output still opens, and it is shorter than the 30-s source.
    EXPECT_LT(s.durationSec, 29.0);
    EXPECT_FALSE(fs::exists(Out("y.avi")));
    EXPECT_FALSE(fs::exists(Out("x.avi.kdpart")));
}

} // namespace
