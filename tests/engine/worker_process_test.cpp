// Tasks in worker processes: a child that crashes, exits, hangs, is killed from outside or runs
// out of memory ends only its own task, with the reason, and the batch goes on; the watchdog
// does not count paused time; what the child gives up before it opens its files (it cannot start
// a program); where a task runs and the log line that says so; the pipe protocol's lines.

#include "engine_test_support.h"

#include "cli_runner.h"
#include "temporary_output.h"
#include "worker_protocol.h"
#include "worker_task.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Every test here runs its engines in worker processes, whatever mode a parameterized suite set
// last, and starts with no log lines so LogHas sees only this test's output.
class WorkerTest : public EngineTestBase {
protected:
    void SetUp() override {
        CurrentTaskProcess() = TaskProcess::Worker;
        EngineTestBase::SetUp();
        ClearLogLines();
    }
    // The events of task `index` (never the final one).
    static TTerminateInfo EventOf(const std::vector<TTerminateInfo>& events, int index) {
        // Returns the first event whose TaskIndex matches; when there is none the test fails and a
        // value-initialized TTerminateInfo comes back so the caller's checks can still run.
        for (const auto& e : events)
            if (e.TaskIndex == index)
                return e;
        ADD_FAILURE() << "no event for task " << index;
        return {};
    }
    // A batch of `names`, `threads` at once, to its end; the events.
    std::vector<TTerminateInfo> RunBatch(TestEngine& engine, const std::vector<std::string>& names,
                                         int threads, const TOutputOptions* options = nullptr) {
        // Attached before any task is added or started, so no OnTerminate can arrive unrecorded.
        TerminateRecorder recorder;
        recorder.Attach(engine);
        for (const auto& name : names)
            AddAviTask(engine, name, Dat(), options);
        engine.StartTask(threads);
        EXPECT_TRUE(recorder.WaitFinal());
        const auto events = recorder.Events();
        // One event per task plus the final one with TaskIndex -1: three names give four events,
        // the last being the final one.
        EXPECT_EQ(events.size(), names.size() + 1);
        EXPECT_EQ(events.back().TaskIndex, -1);
        return events;
    }
    // A task whose child died left nothing: not under the final name, not under the temporary one.
    void ExpectNothingLeft(const std::string& name) const {
        // Checks both the final path and the same path with kTemporaryOutputMarker appended.
        EXPECT_FALSE(std::filesystem::exists(Out(name))) << name;
        EXPECT_FALSE(std::filesystem::exists(Out(name) + kTemporaryOutputMarker)) << name;
    }
    static bool LogHas(const std::string& text) {
        const auto lines = LogLines();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }
};

// A fault to inject and the exact ExceptionMsg, also looked for in the log, that the dying task
// must report.
struct DeathCase {
    const char* fault;
    const char* message;
};

class WorkerDeathTest : public WorkerTest, public ::testing::WithParamInterface<DeathCase> {};

TEST_P(WorkerDeathTest, AChildThatDiesEndsOnlyItsTaskWithTheReason) {
    const DeathCase c = GetParam();
    clitest::WorkerFault fault(std::string(c.fault) + ":1:crash");
    TestEngine engine;
    engine.SetProgressInterval(100);
    // Two tasks run at once, so the dying task runs beside another one and a third is started
    // after a slot frees.
    const auto events = RunBatch(engine, {"one.avi", "crash.avi", "three.avi"}, 2);
    const TTerminateInfo crashed = EventOf(events, 1);
    EXPECT_TRUE(crashed.Exception);
    EXPECT_FALSE(crashed.Finished);
    EXPECT_EQ(crashed.ExceptionMsg, c.message);
    ExpectNothingLeft("crash.avi");
    for (int i : {0, 2}) {
        const TTerminateInfo e = EventOf(events, i);
        EXPECT_TRUE(e.Finished) << i;
        EXPECT_FALSE(e.Exception) << e.ExceptionMsg;
    }
    for (const char* name : {"one.avi", "three.avi"}) {
        const fixtures::MediaSummary s = fixtures::Summarize(Out(name));
        ASSERT_TRUE(s.opened) << s.error;
        // The survivors are whole conversions: about 3 seconds each, within 0.3 s.
        EXPECT_NEAR(s.durationSec, 3.0, 0.3) << name;
    }
    EXPECT_TRUE(LogHas(c.message));
    EXPECT_TRUE(engine.AllDone());
    // The test expects all three in FinishedCount, the crashed one included, while only the
    // survivors have Finished set in their events.
    EXPECT_EQ(engine.FinishedCount(), 3);
}

// The expected messages carry signal 11 or 6 for the two signal cases and exit status 7 for the
// exit case.
INSTANTIATE_TEST_SUITE_P(Faults, WorkerDeathTest,
                         ::testing::Values(DeathCase{"segv", "转换进程意外结束 (signal 11)"},
                                           DeathCase{"abort", "转换进程意外结束 (signal 6)"},
                                           DeathCase{"exit", "转换进程意外结束 (exit status 7)"}));

TEST_F(WorkerTest, AHungChildIsKilledByTheWatchdog) {
    clitest::WorkerFault fault("hang:1:hang");
    TestEngine engine;
    engine.SetProgressInterval(100);
    // A watchdog time of 2; the elapsed-time check below shows the batch cannot end before those 2
    // seconds pass.
    engine.SetWorkerTimeout(2);
    const auto started = std::chrono::steady_clock::now();
    const auto events = RunBatch(engine, {"fine.avi", "hang.avi"}, 2);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 2s);
    const TTerminateInfo hung = EventOf(events, 1);
    EXPECT_TRUE(hung.Exception);
    EXPECT_FALSE(hung.Finished);
    EXPECT_EQ(hung.ExceptionMsg, "转换进程无响应");
    ExpectNothingLeft("hang.avi");
    // The other task of the batch still finishes normally.
    EXPECT_TRUE(EventOf(events, 0).Finished);
}

TEST_F(WorkerTest, PausedTimeIsNotCountedByTheWatchdog) {
    TestEngine engine;
    engine.SetProgressInterval(100);
    // With a 3-second watchdog, the 5-second pause below would get the child killed if paused time
    // counted.
    engine.SetWorkerTimeout(3);
    TerminateRecorder recorder;
    recorder.Attach(engine);
    bool paused = false;
    // Pauses the engine at its first progress report only; later reports find paused set and do
    // nothing.
    engine.OnProgress = [&](TCustomFFEngine* sender, PProgressInfo) {
        if (!paused) {
            paused = true;
            sender->Pause();
        }
    };
    AddAviTask(engine, "held.avi", LongDat());
    engine.StartTask(1);
    ASSERT_TRUE(PumpUntil([&] { return paused; }));
    PumpFor(5s); // longer than the watchdog's time
    // No event during the pause: the task was neither killed nor finished.
    EXPECT_TRUE(recorder.Events().empty());
    engine.Resume();
    ASSERT_TRUE(recorder.WaitFinal());
    // With a single task the first event is that task's own, ahead of the final one.
    const TTerminateInfo e = recorder.Events().front();
    EXPECT_TRUE(e.Finished);
    EXPECT_FALSE(e.Exception) << e.ExceptionMsg;
}

TEST_F(WorkerTest, AChildKilledFromOutsideEndsItsTaskAndTheNextOneRuns) {
    TestEngine engine;
    engine.SetProgressInterval(100);
    TerminateRecorder recorder;
    recorder.Attach(engine);
    // The exchange makes the kill happen once, on the first progress report of task 0, however
    // many reports follow.
    std::atomic<bool> killed{false};
    engine.OnProgress = [&](TCustomFFEngine* sender, PProgressInfo info) {
        if (info->TaskIndex == 0 && !killed.exchange(true)) {
            // The task's remote side gives the child's pid; SIGKILL cannot be caught, so the child
            // ends at once and the engine reports signal 9.
            const TWorkerTask* worker = sender->Task(0)->Remote();
            ASSERT_NE(worker, nullptr);
            ASSERT_GT(worker->Pid(), 0);
            ::kill(worker->Pid(), SIGKILL);
        }
    };
    AddAviTask(engine, "killed.avi", LongDat());
    AddAviTask(engine, "next.avi");
    // One task at a time, so next.avi starts only after killed.avi has ended and the events come
    // in task order.
    engine.StartTask(1);
    ASSERT_TRUE(recorder.WaitFinal());
    const auto events = recorder.Events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].TaskIndex, 0);
    EXPECT_TRUE(events[0].Exception);
    EXPECT_EQ(events[0].ExceptionMsg, "转换进程意外结束 (signal 9)");
    ExpectNothingLeft("killed.avi");
    EXPECT_EQ(events[1].TaskIndex, 1);
    EXPECT_TRUE(events[1].Finished);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizer builds skip the out-of-memory and program-start tests and set no memory cap in the
// hardening test.
constexpr bool kSanitizer = true;
#else
constexpr bool kSanitizer = false;
#endif

TEST_F(WorkerTest, AChildOutOfMemoryEndsOnlyItsTask) {
    if (kSanitizer)
        GTEST_SKIP() << "the sanitizers' shadow memory needs an unlimited address space";
    clitest::WorkerFault fault("oom:1:hog");
    TestEngine engine;
    engine.SetProgressInterval(100);
    // A cap of 1 << 30 bytes, that is 1,073,741,824, which the test expects the hogging child to
    // run into.
    engine.SetWorkerMemoryLimit(int64_t{1} << 30);
    const auto events = RunBatch(engine, {"hog.avi", "after.avi"}, 1);
    const TTerminateInfo hog = EventOf(events, 0);
    EXPECT_TRUE(hog.Exception);
    EXPECT_FALSE(hog.Finished);
    // Only some reason is required, not a particular text.
    EXPECT_FALSE(hog.ExceptionMsg.empty());
    EXPECT_TRUE(EventOf(events, 1).Finished);
}

// The lines of /proc/PID/FILE that start with `key`.
std::string ProcLine(pid_t pid, const char* file, const std::string& key) {
    // Returns the first line that starts with key, or an empty string when none does or the file
    // cannot be opened.
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return line;
    return "";
}

TEST_F(WorkerTest,
       TheChildGivesUpPrivilegesDescriptorsCoreFilesAndSystemCallsAndHasItsMemoryCapped) {
    clitest::WorkerFault fault("hang:1");
    // A descriptor this process leaks to anything it starts.
    const std::string leakedPath = Out("leaked");
    // F_DUPFD below returns the lowest free descriptor at or above 10; the original is then closed
    // so only that copy stays open.
    std::ofstream(leakedPath) << "x";
    const int opened = ::open(leakedPath.c_str(), O_RDONLY);
    ASSERT_GE(opened, 0);
    // Above the descriptors the child is given on purpose.
    const int leaked = ::fcntl(opened, F_DUPFD, 10);
    ::close(opened);
    ASSERT_GE(leaked, 10);
    TestEngine engine;
    engine.SetProgressInterval(100);
    // A sanitizer's shadow memory needs an unlimited address space.
    const int64_t cap = kSanitizer ? 0 : int64_t{6} << 30;
    engine.SetWorkerMemoryLimit(cap);
    TerminateRecorder recorder;
    recorder.Attach(engine);
    pid_t pid = -1;
    // The pid is taken at the first progress report, once the child is converting.
    engine.OnProgress = [&](TCustomFFEngine* sender, PProgressInfo) {
        if (pid < 0)
            pid = sender->Task(0)->Remote()->Pid();
    };
    AddAviTask(engine, "hardened.avi", LongDat());
    engine.StartTask(1);
    // The child must stay alive while its /proc entries are read; it is killed only after the
    // checks below.
    ASSERT_TRUE(PumpUntil([&] { return pid > 0; }));
    EXPECT_EQ(ProcLine(pid, "status", "NoNewPrivs:"), "NoNewPrivs:\t1");
    EXPECT_EQ(ProcLine(pid, "status", "Seccomp:"), "Seccomp:\t2"); // a filter is in force
    std::istringstream core(ProcLine(pid, "limits", "Max core file size"));
    std::string word, soft, hard;
    // "Max core file size" is four words; the next two columns are the soft and hard limits, both
    // required to be 0.
    for (int i = 0; i < 4; ++i)
        core >> word;
    core >> soft >> hard;
    EXPECT_EQ(soft, "0");
    EXPECT_EQ(hard, "0");
    if (cap > 0) {
        EXPECT_NE(ProcLine(pid, "limits", "Max address space").find(std::to_string(cap)),
                  std::string::npos);
    }
    // The child's own files (its input, its output) are open by now; the leaked one is not.
    std::vector<std::string> targets;
    // Each entry of /proc/PID/fd links to what that descriptor has open; an unreadable entry gives
    // an empty target through ec instead of throwing.
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        std::error_code ec;
        targets.push_back(std::filesystem::read_symlink(entry.path(), ec).string());
    }
    EXPECT_EQ(std::count(targets.begin(), targets.end(), leakedPath), 0);
    // The child's input appears among them, so the listing was taken while its files were open.
    EXPECT_GT(std::count(targets.begin(), targets.end(), LongDat()), 0);
    ::close(leaked);
    ::kill(pid, SIGKILL);
    // Waiting for the final event lets the batch end after the kill before the engine goes out of
    // scope.
    ASSERT_TRUE(recorder.WaitFinal());
}

TEST_F(WorkerTest, AChildCannotStartAProgramAndItsConversionGoesOn) {
    if (kSanitizer)
        GTEST_SKIP()
            << "the sanitizers' runtimes start programs of their own: their builds allow it";
    // Let through, the worker would become a shell that ends without a report.
    clitest::WorkerFault fault("exec:1");
    TestEngine engine;
    engine.SetProgressInterval(100);
    const TTerminateInfo e = EventOf(RunBatch(engine, {"confined.avi"}, 1), 0);
    EXPECT_TRUE(e.Finished);
    EXPECT_FALSE(e.Exception) << e.ExceptionMsg;
    // The conversion finishes normally and no log line mentions the system call filter.
    EXPECT_FALSE(LogHas("system call filter"));
}

// Three separate engines, each destroyed at its block's end, with the log cleared between blocks
// so an earlier block's line cannot satisfy a later check.
TEST_F(WorkerTest, EachTaskRunsWhereItsPicturesAreNeededAndTheLogSaysWhere) {
    {
        TestEngine engine;
        const auto events = RunBatch(engine, {"worker.avi"}, 1);
        EXPECT_TRUE(events.front().Finished);
        EXPECT_TRUE(LogHas("Task 0 runs in a worker process."));
    }
    {
        ClearLogLines();
        TestEngine engine;
        // Preview moves the task into a thread of this process even though TestEngine asked for
        // worker processes.
        engine.SetPreview(true); // the preview window shows this process's pictures
        const auto events = RunBatch(engine, {"preview.avi"}, 1);
        EXPECT_TRUE(events.front().Finished);
        EXPECT_TRUE(
            LogHas("Task 0 runs in a thread of this process (its pictures are needed here)."));
    }
    {
        ClearLogLines();
        // Keeps the real worker program to put back right after the batch, before the checks; the
        // path set next is never created in the test folder, so the engine falls back to a thread.
        const std::string program = std::getenv("KD_WORKER_PROGRAM");
        ::setenv("KD_WORKER_PROGRAM", (dir_ / "missing").c_str(), 1);
        TestEngine engine;
        const auto events = RunBatch(engine, {"fallback.avi"}, 1);
        ::setenv("KD_WORKER_PROGRAM", program.c_str(), 1);
        EXPECT_TRUE(events.front().Finished);
        EXPECT_TRUE(LogHas("Task 0 runs in a thread of this process (no worker program found)."));
    }
}

TEST(WorkerProtocol, LinesRoundTripAndForeignOnesAreRefused) {
    TWorkerAssignment assignment;
    assignment.InputFile = "/in/a b.DAT";
    assignment.Input = TInputOptions{};
    assignment.Input->StartTime = 1500000;
    // An output without options beside one with options; the decoded first output must still have
    // none.
    TWorkerAssignment::TOutput plain{"/out/x.avi", std::nullopt};
    TOutputOptions options;
    options.VideoCodec = "mpeg4";
    options.StreamInfo.Title = "标题\nzwei";
    assignment.Outputs = {plain, {"/out/y.mp4", options}};
    assignment.VideoThreads = 3;
    assignment.EncoderThreads = true;
    // EncodeTask builds one line and DecodeWorkerLine reads it back; the decoded Text is printed
    // if the kind is wrong.
    const TWorkerMessage task = DecodeWorkerLine(EncodeTask(assignment));
    ASSERT_EQ(task.Kind, TWorkerMessage::Task) << task.Text;
    EXPECT_EQ(task.Assignment.InputFile, assignment.InputFile);
    EXPECT_EQ(task.Assignment.Input->StartTime, 1500000);
    ASSERT_EQ(task.Assignment.Outputs.size(), 2u);
    EXPECT_FALSE(task.Assignment.Outputs[0].Options.has_value());
    EXPECT_EQ(task.Assignment.Outputs[1].Options->StreamInfo.Title, "标题\nzwei");
    EXPECT_EQ(task.Assignment.VideoThreads, 3);
    EXPECT_TRUE(task.Assignment.EncoderThreads);
    // One line each, whatever the texts hold.
    EXPECT_EQ(EncodeTask(assignment).find('\n'), std::string::npos);

    TJobProgress p;
    // A FileIndex of -1 and a fractional Quality must come back unchanged.
    p.FileIndex = -1;
    p.CurrentDuration = 2500000;
    p.Quality = 3.5f;
    const TWorkerMessage progress = DecodeWorkerLine(EncodeProgress(p));
    ASSERT_EQ(progress.Kind, TWorkerMessage::Progress);
    EXPECT_EQ(progress.Values.CurrentDuration, 2500000);
    EXPECT_FLOAT_EQ(progress.Values.Quality, 3.5f);

    TWorkerEnd end;
    end.Exception = true;
    end.Message = "Cannot get resampling context";
    end.Stats.VideoSize = 1234;
    const TWorkerMessage ended = DecodeWorkerLine(EncodeEnd(end));
    ASSERT_EQ(ended.Kind, TWorkerMessage::End);
    EXPECT_TRUE(ended.EndInfo.Exception);
    EXPECT_EQ(ended.EndInfo.Message, end.Message);
    EXPECT_EQ(ended.EndInfo.Stats.VideoSize, 1234);
    EXPECT_EQ(DecodeWorkerLine(EncodeControl(TWorkerMessage::Pause)).Kind, TWorkerMessage::Pause);

    // Empty text, non-JSON text, a JSON array and objects of unknown or incomplete messages must
    // each decode as Invalid rather than as any real kind.
    for (const char* foreign : {"", "garbage", "[1,2]", "{\"m\":\"hello\",\"v\":2}",
                                "{\"v\":99,\"task\":{}}", "{\"m\":\"progress\"}", "{\"m\":\"x\"}"})
        EXPECT_EQ(DecodeWorkerLine(foreign).Kind, TWorkerMessage::Invalid) << foreign;
}

// The whole program: a batch of three files with the middle one crashing its worker ends with
// the rows 完成 / 停止 / 完成, and the crashed row's message is shown.
TEST_F(WorkerTest, ConvertShowsTheCrashedRowStoppedWithItsReasonAndFinishesTheOthers) {
    namespace fs = std::filesystem;
    // The sources are copies named a.DAT, b.DAT and c.DAT; HOME and the config directory are
    // pointed into the test folder below, so the run reads and writes its settings only there.
    fs::create_directories(dir_ / "src");
    fs::create_directories(dir_ / "home");
    std::vector<std::string> args = {"convert", "--format", "501", "--output-dir",
                                     (dir_ / "out").string()};
    for (const char* name : {"a.DAT", "b.DAT", "c.DAT"}) {
        fs::copy_file(Dat(), dir_ / "src" / name);
        args.push_back((dir_ / "src" / name).string());
    }
    ::setenv("HOME", (dir_ / "home").c_str(), 1);
    ::setenv("KALEONDAT_CONFIG_DIR", (dir_ / "config").c_str(), 1);
    // The test expects only the worker of b.DAT to crash, with signal 11.
    clitest::WorkerFault fault("segv:1:b.DAT");
    const clitest::CliResult r = clitest::RunCli(args, std::chrono::seconds(120));
    ASSERT_FALSE(r.timedOut) << r.Dump();
    std::map<std::string, std::string> statusOf;
    for (int n = 1; n <= 3; ++n) {
        // LastRow gives the last printed state of row n as six cells: cell 1 holds the source path
        // and cell 5 the status.
        const std::vector<std::string> row = clitest::LastRow(r.out, n);
        ASSERT_EQ(row.size(), 6u) << r.Dump();
        statusOf[fs::path(row[1]).filename().string()] = row[5];
    }
    EXPECT_EQ(statusOf["a.DAT"], "完成") << r.Dump();
    EXPECT_EQ(statusOf["b.DAT"], "停止") << r.Dump();
    EXPECT_EQ(statusOf["c.DAT"], "完成") << r.Dump();
    // The error stream names the crashed file with its reason.
    EXPECT_NE(r.err.find("b.DAT: 转换进程意外结束 (signal 11)"), std::string::npos) << r.Dump();
    // The outputs take the source names with an .avi extension.
    EXPECT_TRUE(fs::exists(dir_ / "out" / "a.avi"));
    EXPECT_TRUE(fs::exists(dir_ / "out" / "c.avi"));
}

// A program killed in the middle of a run: its worker hears the engine go and leaves at once,
// even one stuck in a decoder that a stop would never reach, as the task's thread would have
// gone with the program. The unfinished output keeps the temporary name for the next run to
// replace; nothing appears under the final name.
TEST_F(WorkerTest, AWorkerWhoseProgramIsKilledLeavesAtOnceAndNoFileUnderTheFinalName) {
    namespace fs = std::filesystem;
    fs::create_directories(dir_ / "src");
    fs::create_directories(dir_ / "home");
    // The 30-second source keeps the conversion running long enough for the program to be killed
    // in the middle of it.
    fs::copy_file(LongDat(), dir_ / "src" / "stuck.DAT");
    ::setenv("HOME", (dir_ / "home").c_str(), 1);
    ::setenv("KALEONDAT_CONFIG_DIR", (dir_ / "config").c_str(), 1);
    clitest::WorkerFault fault("hang:1");
    const std::vector<std::string> args = {"convert",
                                           "--format",
                                           "501",
                                           "--output-dir",
                                           (dir_ / "out").string(),
                                           (dir_ / "src" / "stuck.DAT").string()};
    bool killed = false;
    const clitest::CliResult r =
        clitest::RunCli(args, std::chrono::seconds(120), [&](const std::string& line, pid_t pid) {
            // Kills the command-line program itself, once, at the first line that shows row 1 with
            // the status text matched here.
            if (!killed && line.rfind("row 1 |", 0) == 0 &&
                line.find(" | 转换中...") != std::string::npos) {
                killed = true;
                ::kill(pid, SIGKILL);
            }
        });
    ASSERT_TRUE(killed) << r.Dump();
    const std::string finalName = (dir_ / "out" / "stuck.avi").string();
    // Polls every 20 ms, for up to 10 seconds, until the temporary output is no longer in use,
    // meaning the worker has gone.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (TemporaryOutputInUse(finalName) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(TemporaryOutputInUse(finalName)) << "the worker is still there";
    EXPECT_TRUE(fs::exists(finalName + kTemporaryOutputMarker));
    EXPECT_FALSE(fs::exists(finalName)) << "an unfinished output took the final name";
}

} // namespace
