// kaleondat-cli play: the event lines, --for, --seek, --snapshot, --stats, and the exit status.

#include "fixtures.h"
#include "player_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <sys/wait.h>

using fixtures::Fixture;

namespace {

struct CliRun {
    int status = -1;
    std::string out;
};

CliRun RunCli(const std::string& args) {
    const std::string cmd = "SDL_AUDIODRIVER=dummy '" KD_CLI_PATH "' play " + args + " 2>&1";
    CliRun r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

std::string Quote(const std::string& s) {
    return "'" + s + "'";
}

TEST(CliPlay, PlaysForAWhileSeeksSnapshotsAndReportsStats) {
    const std::string shot = (std::filesystem::temp_directory_path() /
                              ("kd_cli_play_" + std::to_string(getpid()) + ".png"))
                                 .string();
    const CliRun r = RunCli(Quote(fixtures::Path(Fixture::Long30sDat)) +
                            " --seek 10 --for 1 --snapshot " + Quote(shot) + " --stats");
    ASSERT_EQ(r.status, 0) << r.out;
    // Opened paused for the seek: "state play" and "state pause" come a moment apart, and state
    // events that follow each other before the event thread takes them coalesce to the newest.
    // The resume that starts the second of playing and the stop always arrive.
    EXPECT_NE(r.out.find("state resume\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("state stop\n"), std::string::npos) << r.out;
    EXPECT_LT(r.out.find("state resume\n"), r.out.find("state stop\n"));
    std::smatch m;
    const std::regex stats("stats shown=(\\d+) dropped=(\\d+) first_picture_ms=([0-9.]+) "
                           "seek_ms=([0-9.]+) av_sync_p95_ms=([0-9.]+) av_sync_max_ms=([0-9.]+)");
    ASSERT_TRUE(std::regex_search(r.out, m, stats)) << r.out;
    // About one second at 25 pictures a second; after a seek the pictures may wait a little for
    // the sound, which starts before the next key picture.
    EXPECT_GE(std::stoi(m[1]), 10);
    EXPECT_LE(std::stoi(m[1]), 35);
    EXPECT_GT(std::stod(m[4]), 0.0);
    // The last position reported is about 11 s (10 s seek + 1 s playing).
    const std::regex position("position us=(\\d+)");
    long long last = -1;
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), position);
         it != std::sregex_iterator(); ++it)
        last = std::stoll((*it)[1]);
    EXPECT_GT(last, 10500000);
    EXPECT_LT(last, 12500000);
    TBitmap back;
    playertest::DecodePicture(shot, back);
    EXPECT_EQ(back.Width(), 352);
    EXPECT_FALSE(playertest::IsAllBlack(back));
    std::filesystem::remove(shot);
}

TEST(CliPlay, PlaysToTheEndAndFailsOnAnUnopenableFile) {
    const CliRun end = RunCli(Quote(fixtures::Path(Fixture::Mp3Audio)) + " --mute");
    ASSERT_EQ(end.status, 0) << end.out;
    EXPECT_NE(end.out.find("state end\n"), std::string::npos) << end.out;
    const CliRun bad = RunCli(Quote(fixtures::Path(Fixture::EmptyDat)));
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.out.find("empty.DAT: "), std::string::npos) << bad.out;
    EXPECT_EQ(RunCli("").status, 2);
    EXPECT_EQ(RunCli(Quote(fixtures::Path(Fixture::Mp3Audio)) + " --snapshot x.tif").status, 2);
}

} // namespace
