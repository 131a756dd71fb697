// convert --queue: the list kept on disk survives a SIGKILL in the middle of a run (no half file
// under any final name), and a second convert with the same queue finishes the unfinished rows
// under the names they were first given; the time left is printed as eta lines.

#include "cli_runner.h"
#include "cli_test_dir.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using fixtures::Fixture;
using namespace clitest;

namespace {

class QueueCliTest : public TCliDirTest {
protected:
    std::string Src(const std::string& name) const {
        return TCliDirTest::Src(Fixture::Long30sDat, name);
    }
    std::string Queue() const { return (dir_ / "state" / "queue.json").string(); }
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(QueueCliTest, AKilledRunLeavesAQueueThatTheNextRunFinishesUnderTheFirstNames) {
    const std::vector<std::string> names = {"a", "b", "c", "d"};
    std::vector<std::string> args = {"convert", "--format", "501",          "--queue", Queue(),
                                     "--jobs",  "1",        "--output-dir", OutDir()};
    for (const std::string& n : names)
        args.push_back(Src(n + ".DAT"));
    bool killed = false;
    // The second file's conversion stalls after its first report, so that the kill finds it in
    // the middle however fast the machine (a plain 30-s file may convert within one report).
    std::optional<WorkerFault> fault(std::in_place, "stall:1:b.DAT");
    const CliResult first =
        RunCli(args, std::chrono::seconds(120), [&](const std::string& line, pid_t pid) {
            // Killed once the second file converts: the first is done, three are not.
            if (!killed && line.rfind("row 2 |", 0) == 0 &&
                line.find(" | 转换中...") != std::string::npos) {
                killed = true;
                kill(pid, SIGKILL);
            }
        });
    fault.reset();
    ASSERT_TRUE(killed) << first.Dump();
    EXPECT_EQ(first.termSignal, SIGKILL);
    EXPECT_TRUE(fs::exists(Out("a.avi")));
    for (const char* n : {"b.avi", "c.avi", "d.avi"})
        EXPECT_FALSE(fs::exists(Out(n))) << n << ": no file under a final name before its end";
    const std::string saved = ReadAll(Queue());
    EXPECT_EQ(saved.find("a.DAT"), std::string::npos) << "the finished row left the queue";
    for (const char* n : {"b.DAT", "c.DAT", "d.DAT"})
        EXPECT_NE(saved.find(n), std::string::npos) << n;

    // The next run takes the saved rows alone: no file named, the same queue.
    const CliResult second =
        RunCli({"convert", "--format", "501", "--queue", Queue(), "--output-dir", OutDir()},
               std::chrono::seconds(120));
    EXPECT_EQ(second.exitCode, 0) << second.Dump();
    const std::vector<std::string> statuses = FinalStatuses(second.out);
    EXPECT_EQ(statuses, (std::vector<std::string>{"完成", "完成", "完成"})) << second.Dump();
    for (const char* n : {"b.avi", "c.avi", "d.avi"}) {
        const fixtures::MediaSummary s = fixtures::Summarize(Out(n));
        ASSERT_TRUE(s.opened) << n << ": " << s.error;
        EXPECT_NEAR(s.durationSec, 30.0, 1.0) << n;
    }
    for (const auto& entry : fs::directory_iterator(dir_ / "out")) {
        const std::string file = entry.path().filename().string();
        EXPECT_EQ(file.find("New_"), std::string::npos) << file;
        EXPECT_EQ(file.find(".kdpart"), std::string::npos) << file;
    }
    EXPECT_EQ(ReadAll(Queue()).find(".DAT"), std::string::npos) << "an empty queue at the end";
}

TEST_F(QueueCliTest, ARunPrintsItsTimeLeft) {
    // Six 30-s files one after another, encoded to H.264: long enough, even on a fast machine,
    // to pass the first seconds in which nothing is known yet (about 17 s here).
    std::vector<std::string> args = {
        "convert",      "--format", "501", "--pick", "VideoEncoders=H264/AVC高清视频压缩器",
        "--output-dir", OutDir()};
    for (const char* n : {"e", "f", "g", "h", "i", "j"})
        args.push_back(Src(std::string(n) + ".DAT"));
    const CliResult r = RunCli(args, std::chrono::seconds(240));
    EXPECT_EQ(r.exitCode, 0) << r.Dump();
    int etaLines = 0;
    for (const std::string& line : r.out) {
        long long low = -1;
        long long high = -1;
        if (std::sscanf(line.c_str(), "eta low_s=%lld high_s=%lld", &low, &high) == 2) {
            ++etaLines;
            EXPECT_LE(0, low) << line;
            EXPECT_LE(low, high) << line;
        }
    }
    EXPECT_GT(etaLines, 0) << r.Dump();
}

} // namespace
