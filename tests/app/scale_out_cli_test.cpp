// The verbs a scheduler drives: plan names a batch as convert would, run-task converts one task
// of the manifest (the same bytes as convert, idempotent, safe after SIGKILL, exit statuses a
// scheduler acts on), collect sums it up from the disk; GNU parallel runs a manifest; help and
// version; convert past the list's 501 slots; the CPUs a task may use in its thread line.

#include "cli_runner.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <pty.h>
#include <random>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using fixtures::Fixture;
using namespace clitest;

namespace {

// Reads the whole file as bytes. A file that cannot be opened yields an empty string, which the
// manual-page check relies on.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Puts captured lines back into text with a newline after each, so an empty list gives an empty
// string.
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines)
        text += l + "\n";
    return text;
}

// A short silent mono WAV: the cheapest file there is to convert.
void WriteWav(const fs::path& path, int samples = 1600) {
    // The fields are the standard 44-byte PCM WAV header. The lambdas write the host's byte order,
    // so the header is correct only on a little-endian host, as RIFF stores little-endian numbers.
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    // 16-bit mono takes 2 bytes per sample. The default 1600 samples give 3200 bytes, which is 0.2
    // s at 8000 Hz.
    const uint32_t bytes = static_cast<uint32_t>(samples) * 2;
    out << "RIFF";
    // The RIFF size counts everything after this field: 4 bytes for WAVE, 24 for the fmt chunk and
    // 8 for the data header, so 36 plus the data.
    u32(36 + bytes);
    out << "WAVEfmt ";
    // A PCM fmt chunk is 16 bytes long. It holds the format tag 1 (PCM), 1 channel, 8000 Hz, a
    // byte rate of 8000 × 2 = 16000, a block of 2 bytes and 16 bits per sample.
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    out << "data";
    u32(bytes);
    // All-zero samples are silence.
    out << std::string(bytes, '\0');
}

// Like the convert fixture, but with a src/x subfolder so that two sources can share a name. The
// scheduler variables are removed so that only the tests that set them choose the task index or
// CPU count.
class ScaleOutTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kd_scale_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_ / "src" / "x");
        setenv("HOME", (dir_ / "home").c_str(), 1);
        setenv("KALEONDAT_CONFIG_DIR", (dir_ / "config").c_str(), 1);
        for (const char* name :
             {"SLURM_ARRAY_TASK_ID", "JOB_COMPLETION_INDEX", "PARALLEL_SEQ", "SLURM_CPUS_PER_TASK"})
            unsetenv(name);
    }
    void TearDown() override {
        std::error_code ec;
        // Owner rights are added back on the top folder before removal, so that remove_all can go
        // into it.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }
    std::string Src(Fixture which, const std::string& name) const {
        const fs::path to = dir_ / "src" / name;
        fs::copy_file(fixtures::Path(which), to, fs::copy_options::overwrite_existing);
        return to.string();
    }
    std::string Manifest() const { return (dir_ / "batch.tsv").string(); }
    // Runs plan and keeps its standard output as the manifest.
    CliResult Plan(std::vector<std::string> args) const {
        // The plan's standard output is saved even when plan exits 1, so that the tasks it did
        // plan can still be read and run.
        args.insert(args.begin(), "plan");
        const CliResult r = RunCli(args);
        std::ofstream(Manifest()) << Joined(r.out);
        return r;
    }
    // The manifest's task lines, split into their fields.
    std::vector<std::vector<std::string>> Tasks() const {
        std::vector<std::vector<std::string>> tasks;
        std::istringstream in(ReadFile(Manifest()));
        std::string line;
        // The first line is the manifest header (kaleondat-manifest and its version); blank lines
        // are skipped as well.
        std::getline(in, line);
        while (std::getline(in, line))
            if (!line.empty())
                tasks.push_back(Split(line, "\t"));
        return tasks;
    }
    CliResult RunTask(int index) const {
        // The index is always passed as an option here, so none of the scheduler variables is
        // read.
        return RunCli({"run-task", "--manifest", Manifest(), "--index", std::to_string(index)},
                      std::chrono::seconds(120));
    }
    fs::path dir_;
};

TEST_F(ScaleOutTest, PlanNamesAsConvertAndEachTaskWritesConvertsBytes) {
    // Two sources with one name, a name already used in the folder, a file that cannot be read.
    const std::vector<std::string> sources = {
        Src(Fixture::VcdPalDat, "a.DAT"), Src(Fixture::VcdPalDat, "b.DAT"),
        Src(Fixture::VcdPalDat, "x/a.DAT"), Src(Fixture::EmptyDat, "bad.DAT")};
    // A foreign b.avi sits in both folders, so plan and convert must each avoid that name in the
    // same way.
    for (const char* folder : {"plan", "convert"}) {
        fs::create_directories(dir_ / folder);
        std::ofstream(dir_ / folder / "b.avi") << "someone else's";
    }
    std::vector<std::string> args = {"--format", "501", "--output-dir", (dir_ / "plan").string()};
    args.insert(args.end(), sources.begin(), sources.end());
    const CliResult plan = Plan(args);
    // Planning goes on past the unreadable file, names it as left out, and exits 1.
    EXPECT_EQ(plan.exitCode, 1) << "a file was left out\n" << plan.Dump();
    EXPECT_NE(plan.err.find("无法识别的音频或视频文件！" + sources[3]), std::string::npos);
    EXPECT_NE(plan.err.find("left out: " + sources[3]), std::string::npos);
    ASSERT_FALSE(plan.out.empty());
    EXPECT_EQ(plan.out[0], "kaleondat-manifest\t1");
    const auto tasks = Tasks();
    ASSERT_EQ(tasks.size(), 3u) << plan.Dump();
    // b.avi is taken on disk, so it becomes b(New_1).avi. x/a.DAT clashes with the a.avi just
    // given to the first source, so it becomes a(New_1).avi: plan reserves names among its own
    // tasks.
    const std::vector<std::string> names = {"a.avi", "b(New_1).avi", "a(New_1).avi"};
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(tasks[i].size(), 6u);
        // Task fields: index from 0, source, output path, and three more fields not checked here.
        EXPECT_EQ(tasks[i][0], std::to_string(i));
        EXPECT_EQ(tasks[i][1], sources[i]) << "the order of the arguments";
        EXPECT_EQ(tasks[i][2], (dir_ / "plan" / names[i]).string());
    }
    // The only entry left is the foreign b.avi, so planning created neither outputs nor temporary
    // files.
    EXPECT_EQ(std::vector<std::string>{"b.avi"}, [&] {
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(dir_ / "plan"))
            left.push_back(e.path().filename().string());
        return left;
    }()) << "planning writes nothing into the folder";

    std::vector<std::string> convert = {"convert", "--format", "501", "--output-dir",
                                        (dir_ / "convert").string()};
    convert.insert(convert.end(), sources.begin(), sources.end());
    // A convert of the same sources into a second folder gives the bytes each task must reproduce.
    const CliResult c = RunCli(convert, std::chrono::seconds(120));
    EXPECT_EQ(c.exitCode, 1) << c.Dump();
    EXPECT_NE(c.err.find("not converted: " + sources[3]), std::string::npos) << c.Dump();

    for (int i = 0; i < 3; ++i) {
        const CliResult r = RunTask(i);
        ASSERT_EQ(r.exitCode, 0) << r.Dump();
        EXPECT_EQ(r.out.back(), "task " + std::to_string(i) + " done: " + tasks[i][2]);
        const std::string mine = ReadFile(tasks[i][2]);
        EXPECT_GT(mine.size(), 100000u);
        // A byte-for-byte match with convert's file of the same name.
        EXPECT_TRUE(mine == ReadFile(dir_ / "convert" / names[i])) << names[i];
        EXPECT_FALSE(fs::exists(tasks[i][2] + ".kdpart"));
    }
    // A second run finds the work done and leaves it alone.
    const auto before = fs::last_write_time(tasks[1][2]);
    const CliResult again = RunTask(1);
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.out, std::vector<std::string>{"task 1 already done: " + tasks[1][2]});
    EXPECT_EQ(fs::last_write_time(tasks[1][2]), before);

    const CliResult collect = RunCli({"collect", "--manifest", Manifest()});
    EXPECT_EQ(collect.exitCode, 0) << collect.Dump();
    EXPECT_EQ(collect.out.back(), "total 3: done 3, unfinished 0, missing 0");
    // Collect prints one line per task (index, state, output) in index order, then the total line.
    EXPECT_EQ(collect.out[1], "1\tdone\t" + tasks[1][2]);
}

// With --overwrite, an existing file under the output name is not counted as done.
TEST_F(ScaleOutTest, AnOverwritingPlanDoesNotTakeTheOldFileForDone) {
    const std::string a = Src(Fixture::VcdPalDat, "a.DAT");
    fs::create_directories(dir_ / "out");
    std::ofstream(dir_ / "out" / "a.avi") << "old";
    ASSERT_EQ(Plan({"--format", "501", "--overwrite", "--output-dir", (dir_ / "out").string(), a})
                  .exitCode,
              0);
    EXPECT_EQ(ReadFile(dir_ / "out" / "a.avi"), "old") << "planning wrote over the file";
    const CliResult collect = RunCli({"collect", "--manifest", Manifest()});
    // The old file counts as missing, which makes collect exit 1. Run-task then converts over it.
    EXPECT_EQ(collect.exitCode, 1);
    EXPECT_EQ(collect.out.back(), "total 1: done 0, unfinished 0, missing 1");
    const CliResult r = RunTask(0);
    EXPECT_EQ(r.exitCode, 0) << r.Dump();
    EXPECT_GT(fs::file_size(dir_ / "out" / "a.avi"), 100000u);
}

TEST_F(ScaleOutTest, AStoppedOrKilledTaskLeavesNoFinalFileAndTheNextRunCompletesIt) {
    const std::string src = Src(Fixture::Long30sDat, "long.DAT");
    ASSERT_EQ(Plan({"--format", "501", "--output-dir", (dir_ / "out").string(), src}).exitCode, 0);
    const fs::path output = dir_ / "out" / "long.avi";
    // The conversions stall after their first report, so that the signals find them in the
    // middle however fast the machine (a plain 30-s file may convert within one report).
    std::optional<WorkerFault> fault(std::in_place, "stall:1");
    // Asked to stop (a scheduler's preemption): 75, and nothing that looks finished.
    bool stopped = false;
    const CliResult term =
        RunCli({"run-task", "--manifest", Manifest(), "--index", "0"}, std::chrono::seconds(120),
               [&](const std::string& line, pid_t pid) {
                   // Run-task prints progress lines that begin with this prefix.
                   if (!stopped && line.rfind("progress task=0", 0) == 0) {
                       stopped = true;
                       kill(pid, SIGTERM);
                   }
               });
    ASSERT_TRUE(stopped) << term.Dump();
    // A SIGTERM exits with 75, the retry-may-help status, and leaves no final file.
    EXPECT_EQ(term.exitCode, 75) << term.Dump();
    EXPECT_NE(term.err.find("task 0 interrupted by a signal"), std::string::npos);
    EXPECT_FALSE(fs::exists(output));

    bool killed = false;
    const CliResult r = RunCli({"run-task", "--manifest", Manifest(), "--index", "0"},
                               std::chrono::seconds(120), [&](const std::string& line, pid_t pid) {
                                   if (!killed && line.rfind("progress task=0", 0) == 0) {
                                       killed = true;
                                       kill(pid, SIGKILL);
                                   }
                               });
    ASSERT_TRUE(killed) << r.Dump();
    EXPECT_EQ(r.termSignal, SIGKILL);
    EXPECT_FALSE(fs::exists(output)) << "a half file under the final name";
    // A SIGKILL leaves the temporary .kdpart file next to the final name.
    EXPECT_TRUE(fs::exists(output.string() + ".kdpart"));
    fault.reset();
    CliResult collect = RunCli({"collect", "--manifest", Manifest()});
    EXPECT_EQ(collect.exitCode, 1);
    // The .kdpart file makes collect report the task as unfinished, not missing. Collect exits 1.
    EXPECT_EQ(collect.out.front(), "0\tunfinished\t" + output.string());

    const CliResult second = RunTask(0);
    ASSERT_EQ(second.exitCode, 0) << second.Dump();
    // A completed run replaces the leftover temporary file, and no .kdpart remains.
    EXPECT_FALSE(fs::exists(output.string() + ".kdpart"));
    const fixtures::MediaSummary s = fixtures::Summarize(output.string());
    ASSERT_TRUE(s.opened) << s.error;
    EXPECT_NEAR(s.durationSec, 30.0, 0.5);
    collect = RunCli({"collect", "--manifest", Manifest()});
    EXPECT_EQ(collect.exitCode, 0) << collect.Dump();
}

TEST_F(ScaleOutTest, AKilledConvertRunAgainKeepsItsNames) {
    // The temporary file a killed run leaves does not take the name: converting again writes
    // long.avi (not long(New_1).avi) and replaces it.
    const std::string src = Src(Fixture::Long30sDat, "long.DAT");
    const std::vector<std::string> args = {
        "convert", "--format", "501", "--output-dir", (dir_ / "out").string(), src};
    bool killed = false;
    {
        // The conversion stalls after its first report, so that the kill finds it in the middle
        // however fast the machine (a plain 30-s file may convert within one report).
        const WorkerFault fault("stall:1");
        RunCli(args, std::chrono::seconds(120), [&](const std::string& line, pid_t pid) {
            if (!killed && line.find(" | 转换中...") != std::string::npos) {
                killed = true;
                kill(pid, SIGKILL);
            }
        });
    }
    ASSERT_TRUE(killed);
    ASSERT_TRUE(fs::exists(dir_ / "out" / "long.avi.kdpart"));
    EXPECT_FALSE(fs::exists(dir_ / "out" / "long.avi"));
    const CliResult again = RunCli(args, std::chrono::seconds(120));
    EXPECT_EQ(again.exitCode, 0) << again.Dump();
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_ / "out"))
        names.push_back(e.path().filename().string());
    // Only long.avi is left: the rerun wrote over the .kdpart file rather than picking a new name.
    EXPECT_EQ(names, std::vector<std::string>{"long.avi"});
}

TEST_F(ScaleOutTest, ExitStatusesTellTheSchedulerWhetherToRetry) {
    const std::string good = Src(Fixture::VcdPalDat, "good.DAT");
    const std::string spoilt = Src(Fixture::VcdPalDat, "spoilt.DAT");
    const fs::path out = dir_ / "out";
    ASSERT_EQ(Plan({"--format", "501", "--output-dir", out.string(), good, spoilt}).exitCode, 0);
    // The valid manifest text is kept to build the damaged variants below.
    const std::string manifest = ReadFile(Manifest());

    // Bad input: the source is not media any more. Retrying will not help.
    std::ofstream(spoilt, std::ios::trunc) << "not a video";
    // A source that is not media gives status 1, the do-not-retry status.
    CliResult r = RunTask(1);
    EXPECT_EQ(r.exitCode, 1) << r.Dump();
    EXPECT_FALSE(fs::exists(out / "spoilt.avi"));

    // The output folder is not reachable (a file in its place): retrying may help.
    fs::remove_all(out);
    // A plain file in place of the output folder gives 75.
    std::ofstream(out) << "x";
    r = RunTask(0);
    EXPECT_EQ(r.exitCode, 75) << r.Dump();
    // A missing output folder also gives 75; run-task does not create it.
    fs::remove(out);
    r = RunTask(0);
    EXPECT_EQ(r.exitCode, 75) << "a missing folder is a share not mounted, not made here";
    fs::create_directories(out);
    r = RunTask(0);
    EXPECT_EQ(r.exitCode, 0) << "the folder is back\n" << r.Dump();

    // Manifest and usage errors.
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> args;
        const char* message;
    };
    // body is every line after the header.
    const std::string body = manifest.substr(manifest.find('\n') + 1);
    const std::vector<Case> cases = {
        {"another version", "kaleondat-manifest\t9\n" + body, {"--index", "0"}, "version 9"},
        {"not a manifest", "hello\n", {"--index", "0"}, "not a kaleondat-cli manifest"},
        {"a line cut short",
         manifest.substr(0, manifest.size() - 40) + "\n",
         {"--index", "0"},
         ":3: damaged task line"},
        {"an index past the end", manifest, {"--index", "2"}, "no task 2"},
        {"no index at all", manifest, {}, "no --index"},
    };
    for (const Case& c : cases) {
        std::ofstream(Manifest(), std::ios::trunc) << c.text;
        std::vector<std::string> args = {"run-task", "--manifest", Manifest()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        r = RunCli(args);
        EXPECT_EQ(r.exitCode, 2) << c.what << "\n" << r.Dump();
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << "\n" << r.Dump();
        // Collect is not run for the case without an index.
        if (c.args.empty())
            continue;
        const CliResult collect = RunCli({"collect", "--manifest", Manifest()});
        // Only the intact manifest reaches the tasks. Task 0 is done and task 1 was never
        // converted, so collect exits 1; a damaged manifest gives 2.
        EXPECT_EQ(collect.exitCode, c.text == manifest ? 1 : 2) << c.what;
    }
}

TEST_F(ScaleOutTest, TheIndexComesFromTheSchedulersEnvironment) {
    const std::string a = Src(Fixture::VcdPalDat, "a.DAT");
    const std::string b = Src(Fixture::VcdPalDat, "b.DAT");
    ASSERT_EQ(Plan({"--format", "502", "--output-dir", (dir_ / "out").string(), a, b}).exitCode, 0);
    struct Case {
        std::vector<std::pair<const char*, const char*>> env;
        const char* expected; // the output named in the last line
    };
    // PARALLEL_SEQ counts from 1, so 2 means task 1 (b.mp3). JOB_COMPLETION_INDEX wins over
    // PARALLEL_SEQ, and SLURM_ARRAY_TASK_ID wins over both.
    const std::vector<Case> cases = {
        {{{"PARALLEL_SEQ", "2"}}, "b.mp3"},
        {{{"JOB_COMPLETION_INDEX", "0"}, {"PARALLEL_SEQ", "2"}}, "a.mp3"},
        {{{"SLURM_ARRAY_TASK_ID", "1"}, {"JOB_COMPLETION_INDEX", "0"}}, "b.mp3"},
    };
    for (const Case& c : cases) {
        for (const auto& [name, value] : c.env)
            setenv(name, value, 1);
        const CliResult r =
            RunCli({"run-task", "--manifest", Manifest()}, std::chrono::seconds(60));
        // Unset after each case so that no variable carries into the next one.
        for (const auto& [name, value] : c.env)
            unsetenv(name);
        ASSERT_EQ(r.exitCode, 0) << r.Dump();
        EXPECT_NE(r.out.back().find((dir_ / "out" / c.expected).string()), std::string::npos)
            << r.Dump();
    }
    setenv("PARALLEL_SEQ", "0", 1);
    const CliResult r = RunCli({"run-task", "--manifest", Manifest()});
    unsetenv("PARALLEL_SEQ");
    EXPECT_EQ(r.exitCode, 2) << "GNU parallel counts from 1";
}

TEST_F(ScaleOutTest, GnuParallelRunsASixTaskManifestTwoAtATime) {
    if (std::system("command -v parallel >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "GNU parallel is not installed (scripts/install-deps.sh brings it)";
    std::vector<std::string> args = {"--format", "502", "--output-dir", (dir_ / "out").string()};
    for (int i = 0; i < 6; ++i)
        args.push_back(Src(Fixture::VcdPalDat, "f" + std::to_string(i) + ".DAT"));
    ASSERT_EQ(Plan(args).exitCode, 0);
    // -N0 runs the command without appending the argument, so the six values only make six jobs.
    // PARALLEL_SEQ 1 to 6 picks tasks 0 to 5, and -j2 runs two at a time.
    const std::string command =
        "parallel --will-cite -j2 -N0 --joblog " + (dir_ / "joblog").string() + " '" + KD_CLI_PATH +
        "' run-task --manifest '" + Manifest() + "' ::: 1 2 3 4 5 6 >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, decoded here; the job log is shown on failure.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(dir_ / "joblog");
    const CliResult collect = RunCli({"collect", "--manifest", Manifest()});
    EXPECT_EQ(collect.exitCode, 0) << collect.Dump();
    EXPECT_EQ(collect.out.back(), "total 6: done 6, unfinished 0, missing 0");
}

TEST_F(ScaleOutTest, ConvertGoesPastTheListsSlotsAndNamesWhatItLeftOut) {
    fs::create_directories(dir_ / "many");
    std::vector<std::string> args = {
        "convert", "--format", "502", "--jobs", "2", "--output-dir", (dir_ / "out").string()};
    // 510 files is more than the list's 501 slots.
    for (int i = 0; i < 510; ++i) {
        char name[16];
        // Three digits (f000 to f509) keep the names apart and in order.
        std::snprintf(name, sizeof name, "f%03d.wav", i);
        WriteWav(dir_ / "many" / name);
        args.push_back((dir_ / "many" / name).string());
    }
    const std::string broken = (dir_ / "many" / "broken.wav").string();
    // A file holding only RIFF is too short to read as media.
    std::ofstream(broken) << "RIFF";
    // Index 200 of args falls after the seven option entries, so the broken file is the 194th
    // source. It gets no row, which is why f509 is still row 510 below.
    args.insert(args.begin() + 200, broken);
    const CliResult r = RunCli(args, std::chrono::seconds(240));
    EXPECT_EQ(r.exitCode, 1) << r.Dump();
    EXPECT_EQ(r.err.find("转换列表已满"), std::string::npos) << "no file is refused for room";
    EXPECT_NE(r.err.find("not converted: " + broken), std::string::npos);
    int outputs = 0;
    for (const auto& e : fs::directory_iterator(dir_ / "out"))
        outputs += e.path().extension() == ".mp3";
    EXPECT_EQ(outputs, 510);
    // The rows of the second list are numbered on, in the order of the arguments.
    const std::vector<std::string> last = LastRow(r.out, 510);
    ASSERT_EQ(last.size(), 6u);
    EXPECT_EQ(last[1], (dir_ / "many" / "f509.wav").string());
    EXPECT_EQ(last[5], "完成");
    EXPECT_EQ(LastRow(r.out, 1)[1], (dir_ / "many" / "f000.wav").string());
}

TEST_F(ScaleOutTest, TheCodecThreadsFollowTheCpusGranted) {
    const std::string a = Src(Fixture::VcdPalDat, "a.DAT");
    ASSERT_EQ(Plan({"--format", "502", "--output-dir", (dir_ / "out").string(), a}).exitCode, 0);
    // One CPU by affinity, as `taskset -c 0` gives it; the child inherits this thread's mask.
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    CliResult r = RunTask(0);
    sched_setaffinity(0, sizeof saved, &saved);
    ASSERT_EQ(r.exitCode, 0) << r.Dump();
    // The thread line goes to standard error and reports the CPUs granted, the tasks and the video
    // threads.
    EXPECT_NE(r.err.find("codec threads: cpus=1 tasks=1 video=1"), std::string::npos) << r.Dump();

    // Slurm's --cpus-per-task, passed on through its variable.
    fs::remove(dir_ / "out" / "a.mp3");
    setenv("SLURM_CPUS_PER_TASK", "1", 1);
    r = RunTask(0);
    unsetenv("SLURM_CPUS_PER_TASK");
    ASSERT_EQ(r.exitCode, 0) << r.Dump();
    EXPECT_NE(r.err.find("codec threads: cpus=1 "), std::string::npos) << r.Dump();
}

// Runs the program with standard output on a pseudo-terminal; what it wrote there, and its exit
// status.
std::pair<std::string, int> RunOnTerminal(const std::vector<std::string>& args) {
    int master = -1;
    // forkpty makes the pseudo-terminal the child's standard streams and returns its master side
    // to the parent.
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        // The copy gives the writable char buffers that execv's argv needs; the program path is
        // argv[0].
        std::vector<std::string> copy = args;
        std::string exe = KD_CLI_PATH;
        std::vector<char*> argv{exe.data()};
        for (std::string& a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        // _exit, reached only if execv fails, leaves the child without running the test process's
        // exit handlers.
        _exit(127);
    }
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t got = read(master, buf, sizeof buf);
        if (got <= 0)
            break; // EIO once the child has gone
        text.append(buf, static_cast<size_t>(got));
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal is reported as -1.
    return {text, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST_F(ScaleOutTest, OnATerminalRunningFilesAreLiveLines) {
    const std::string src = Src(Fixture::Long30sDat, "long.DAT");
    const auto [text, status] =
        // H.264: a few seconds, several progress reports.
        RunOnTerminal({"convert", "--format", "501", "--pick",
                       "VideoEncoders=H264/AVC高清视频压缩器", "--output-dir",
                       (dir_ / "out").string(), src});
    EXPECT_EQ(status, 0) << text;
    // A live line: the row, its source, percent, time converted, speed; redrawn in place.
    const std::string live = "row 1 " + src + " ";
    EXPECT_NE(text.find(live), std::string::npos) << text;
    // ESC[1A moves the cursor up one line and ESC[J clears to the end of the screen: this pair
    // redraws the live line in place.
    EXPECT_NE(text.find("\x1b[1A\x1b[J"), std::string::npos);
    // The speed ends in x. The terminal turns the program's newline into \r\n.
    EXPECT_NE(text.find("x\r\n"), std::string::npos) << "a speed: " << text;
    // No row line while the file runs; its last row line stays when it ends.
    EXPECT_EQ(text.find(" | 转换中..."), std::string::npos);
    // The final row line stays, with the whole 30 s and 100 percent.
    EXPECT_NE(text.find("row 1 | " + src + " | AVI | 30   (秒) | 100 | 完成"), std::string::npos);
}

TEST(CliHelpTest, HelpAndVersionGoToStandardOutputWithStatusZero) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--help"},
                                               {"-h"},
                                               {"convert", "--help"},
                                               {"plan", "-h"},
                                               {"run-task", "--help"},
                                               {"collect", "--help"},
                                               {"job", "--help"},
                                               {"probe", "--help"},
                                               {"formats", "-h"},
                                               {"convert", "--format", "501", "--help"}}) {
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, 0) << args[0] << "\n" << r.Dump();
        EXPECT_TRUE(r.err.empty()) << r.err;
        ASSERT_FALSE(r.out.empty());
        // Top-level help begins with the generic VERB usage; verb help begins with its own verb.
        const std::string verb = args[0].rfind("-", 0) == 0 ? "VERB" : args[0];
        EXPECT_EQ(r.out[0].rfind("usage: kaleondat-cli " + verb, 0), 0u) << r.out[0];
    }
    const std::string convert = Joined(RunCli({"convert", "--help"}).out);
    // Options in a usage are indented by two spaces.
    for (const char* option : {"--format", "--pick", "--effect", "--range", "--output-dir",
                               "--overwrite", "--jobs", "--priority"})
        EXPECT_NE(convert.find(std::string("  ") + option), std::string::npos) << option;
    const std::string job = Joined(RunCli({"job", "--help"}).out);
    EXPECT_NE(job.find("--input-options TEXT"), std::string::npos);
    EXPECT_NE(job.find("--output-options TEXT"), std::string::npos);

    // The manual page names every verb and every option the usages name.
    const std::string man = ReadFile(KD_MAN_PAGE);
    ASSERT_FALSE(man.empty());
    for (const char* verb : {"convert", "plan", "run-task", "collect", "job", "probe", "formats"}) {
        EXPECT_NE(man.find(std::string(".B ") + verb), std::string::npos) << verb;
        for (const std::string& line : RunCli({verb, "--help"}).out) {
            // Only lines that start with two spaces and contain "  --" are option lines.
            const size_t dashes = line.find("  --");
            if (dashes == std::string::npos || line.rfind("  ", 0) != 0)
                continue;
            const std::string option =
                line.substr(dashes + 2, line.find(' ', dashes + 2) - dashes - 2);
            std::string escaped;
            // The manual page writes each hyphen as \-, so the name is escaped the same way before
            // searching.
            for (char c : option)
                escaped += c == '-' ? std::string("\\-") : std::string(1, c);
            EXPECT_NE(man.find(escaped), std::string::npos) << verb << " " << option;
        }
    }

    const CliResult version = RunCli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    ASSERT_EQ(version.out.size(), 1u);
    EXPECT_EQ(version.out[0].rfind("kaleondat-cli ", 0), 0u);
    // An unknown option is a usage error.
    EXPECT_EQ(RunCli({"--bogus"}).exitCode, 2);
}

} // namespace
