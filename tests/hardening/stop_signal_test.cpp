// A stop by signal in the middle of a batch: four long files, two at a time. Whatever signal
// comes, and however often, the two files being written are closed properly (an AVI's index is
// its trailer), their rows read "停止", the two waiting rows still read "准备" and get no file.

#include "bad_media.h"
#include "cli_runner.h"
#include "fixtures.h"
#include "sweep_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using fixtures::Fixture;

namespace hardening {
using namespace clitest;
namespace {

struct TSignalCase {
    const char* name;
    std::vector<int> signals; // sent one after the other, the later ones while stopping
};

void PrintTo(const TSignalCase& c, std::ostream* os) {
    *os << c.name;
}

// True when the AVI has its index chunk, which only the trailer writes.
bool HasAviIndex(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return bytes.find("idx1") != std::string::npos;
}

class StopBySignal : public ::testing::TestWithParam<TSignalCase> {};

TEST_P(StopBySignal, FilesBeingWrittenArePlayableAndWaitingRowsStayReady) {
    const TSignalCase& c = GetParam();
    TScratch s("signal");
    std::vector<std::string> sources;
    std::map<std::string, std::string> hashes;
    for (const char* name : {"w.DAT", "x.DAT", "y.DAT", "z.DAT"}) {
        sources.push_back(s.CopyOf(fixtures::Path(Fixture::Long30sDat), name));
        hashes[sources.back()] = FileSha256(sources.back());
    }

    // Signalled once both running rows have shown progress: two files are being written.
    std::set<std::string> converting;
    bool sent = false;
    // H.264 at 1280x720: slow enough that both rows are still converting when the signal comes.
    std::vector<std::string> args{"convert",
                                  "--format",
                                  "501",
                                  "--pick",
                                  "VideoEncoders=H264/AVC高清视频压缩器",
                                  "--pick",
                                  "FrameSizes=1280*720",
                                  "--jobs",
                                  "2",
                                  "--output-dir",
                                  s.OutDir()};
    args.insert(args.end(), sources.begin(), sources.end());
    const CliResult r =
        RunCli(args, std::chrono::seconds(60), [&](const std::string& line, pid_t pid) {
            if (sent || line.find(" | 转换中...") == std::string::npos)
                return;
            converting.insert(line.substr(0, line.find(" | ")));
            if (converting.size() < 2)
                return;
            sent = true;
            for (size_t i = 0; i < c.signals.size(); ++i) {
                if (i > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(30));
                kill(pid, c.signals[i]);
            }
        });
    ASSERT_TRUE(sent) << "two rows never converted at once\n" << r.Dump();
    ASSERT_FALSE(r.timedOut) << r.Dump();
    EXPECT_EQ(r.termSignal, 0) << "the signal killed the program instead of stopping it";
    EXPECT_EQ(r.exitCode, 1);

    int stopped = 0, ready = 0;
    for (int n = 1; n <= 4; ++n) {
        const std::vector<std::string> row = LastRow(r.out, n);
        ASSERT_EQ(row.size(), 6u) << r.Dump();
        const std::string output = s.Out(fs::path(row[1]).stem().string() + ".avi");
        if (row[5] == "停止") {
            ++stopped;
            ASSERT_TRUE(fs::exists(output)) << output;
            EXPECT_TRUE(HasAviIndex(output)) << output << " was not closed with its trailer";
            const fixtures::MediaSummary m = fixtures::Summarize(output);
            ASSERT_TRUE(m.opened) << output << ": " << m.error;
            EXPECT_GT(m.durationSec, 0.0);
            EXPECT_LT(m.durationSec, 29.0) << "the stop came too late to show anything";
            ASSERT_EQ(m.count("video"), 1);
            // Every picture the index promises decodes.
            const long long frames = fixtures::CountDecoded(output, "video");
            EXPECT_GT(frames, 0);
            EXPECT_NEAR(static_cast<double>(frames), m.durationSec * 25, 3.0);
        } else {
            EXPECT_EQ(row[5], "准备") << "row " << n;
            ++ready;
            EXPECT_FALSE(fs::exists(output)) << "a waiting row wrote " << output;
        }
    }
    EXPECT_EQ(stopped, 2) << r.Dump();
    EXPECT_EQ(ready, 2);
    for (const auto& [source, hash] : hashes)
        EXPECT_EQ(FileSha256(source), hash) << source;
}

INSTANTIATE_TEST_SUITE_P(, StopBySignal,
                         ::testing::Values(TSignalCase{"Sigint", {SIGINT}},
                                           TSignalCase{"Sigterm", {SIGTERM}},
                                           TSignalCase{"SigintTwice", {SIGINT, SIGINT}},
                                           TSignalCase{"SigtermThenSigint", {SIGTERM, SIGINT}}),
                         [](const ::testing::TestParamInfo<TSignalCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace hardening
