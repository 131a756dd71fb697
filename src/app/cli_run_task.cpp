// kaleondat-cli run-task: one task of a manifest, as a well-behaved task of a scheduler. It is
// idempotent (a task whose output is complete ends at once), the engine writes the output under a
// temporary name and renames it at the end (so a killed attempt never leaves a file that looks
// finished), and the exit status tells the scheduler whether a retry can help.

#include "cli_batch.h"
#include "cli_manifest.h"
#include "cli_progress.h"
#include "cli_usage.h"
#include "cli_verbs.h"
#include "signal_watcher.h"

#include "codec_threads.h"
#include "ff_engine.h"
#include "main_thread_dispatcher.h"
#include "queue_dispatcher.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitTempFail = 75; // EX_TEMPFAIL of sysexits.h

std::optional<int> WholeNumber(const char* text) {
    if (text == nullptr || *text == '\0')
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (*end != '\0' || errno != 0 || v < 0 || v > 100000000)
        return std::nullopt;
    return static_cast<int>(v);
}

// The task index a scheduler gives through the environment: Slurm's array index, a Kubernetes
// indexed Job's completion index, GNU parallel's job number (counted from 1).
std::optional<int> IndexFromEnvironment(std::string& from) {
    if (const char* v = std::getenv("SLURM_ARRAY_TASK_ID")) {
        from = "SLURM_ARRAY_TASK_ID";
        return WholeNumber(v);
    }
    if (const char* v = std::getenv("JOB_COMPLETION_INDEX")) {
        from = "JOB_COMPLETION_INDEX";
        return WholeNumber(v);
    }
    if (const char* v = std::getenv("PARALLEL_SEQ")) {
        from = "PARALLEL_SEQ";
        const std::optional<int> seq = WholeNumber(v);
        if (seq && *seq >= 1)
            return *seq - 1;
        return std::nullopt;
    }
    return std::nullopt;
}

// Why the output folder cannot take the output now, "" when it can. All of these may pass
// (a share mounted again, space freed, a permission granted), so a retry is worth it. A missing
// folder is not made: plan made it on the share, and making it here could put the output on a
// node's own disk under a share that is not mounted.
std::string OutputFolderProblem(const std::string& output) {
    const std::string folder = std::filesystem::path(output).parent_path().string();
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        return folder + ": " + (ec ? ec.message() : std::string("not a reachable folder"));
    if (::access(folder.c_str(), W_OK) != 0)
        return folder + ": " + std::strerror(errno);
    struct statvfs vfs {};
    if (::statvfs(folder.c_str(), &vfs) == 0 && vfs.f_bavail == 0)
        return folder + ": " + std::strerror(ENOSPC);
    return {};
}

// The library's words for errors of the place written to rather than of the file converted.
bool IsOutputTrouble(const std::string& message) {
    for (const char* words :
         {std::strerror(ENOSPC), std::strerror(EDQUOT), std::strerror(EROFS), std::strerror(EIO),
          std::strerror(ESTALE), std::strerror(ENOTCONN), std::strerror(EACCES)})
        if (message.find(words) != std::string::npos)
            return true;
    return false;
}

int FailureStatus(const std::string& output, const std::string& message) {
    const std::string folder = OutputFolderProblem(output);
    if (!folder.empty()) {
        std::fprintf(stderr, "kaleondat-cli run-task: %s\n", folder.c_str());
        return kExitTempFail;
    }
    return IsOutputTrouble(message) ? kExitTempFail : kExitFailed;
}

} // namespace

int RunRunTaskVerb(int argc, char** argv) {
    std::string manifest;
    std::optional<int> index;
    std::optional<int> cpus;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (IsHelpArgument(argv[i])) {
            PrintVerbUsage("run-task", stdout);
            return 0;
        }
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--manifest" && value) {
            manifest = value;
        } else if (a == "--index" && value) {
            index = WholeNumber(value);
            if (!index) {
                std::fprintf(stderr, "kaleondat-cli run-task: --index takes a task number\n");
                return kExitUsage;
            }
        } else if (a == "--cpus" && value) {
            cpus = WholeNumber(value);
            if (!cpus || *cpus < 1) {
                std::fprintf(stderr, "kaleondat-cli run-task: --cpus takes a number from 1\n");
                return kExitUsage;
            }
        } else {
            std::fprintf(stderr, "kaleondat-cli run-task: unexpected argument %s\n", a.c_str());
            PrintVerbUsage("run-task", stderr);
            return kExitUsage;
        }
        ++i;
    }
    if (manifest.empty()) {
        PrintVerbUsage("run-task", stderr);
        return kExitUsage;
    }
    if (!index) {
        std::string from;
        index = IndexFromEnvironment(from);
        if (!index) {
            std::fprintf(stderr,
                         from.empty()
                             ? "kaleondat-cli run-task: no --index, and no scheduler index "
                               "(SLURM_ARRAY_TASK_ID, JOB_COMPLETION_INDEX, PARALLEL_SEQ)\n"
                             : "kaleondat-cli run-task: %s is not a task number\n",
                         from.c_str());
            return kExitUsage;
        }
    }
    if (!cpus) {
        if (const char* v = std::getenv("SLURM_CPUS_PER_TASK"))
            cpus = WholeNumber(v);
    }
    if (cpus)
        SetCpuLimit(*cpus);

    std::vector<TManifestTask> tasks;
    std::string error;
    if (!ReadManifest(manifest, tasks, error)) {
        std::fprintf(stderr, "kaleondat-cli run-task: %s\n", error.c_str());
        return kExitUsage;
    }
    if (*index >= static_cast<int>(tasks.size())) {
        std::fprintf(stderr, "kaleondat-cli run-task: %s has %zu tasks (0 to %zu); no task %d\n",
                     manifest.c_str(), tasks.size(), tasks.size() - 1, *index);
        return kExitUsage;
    }
    const TManifestTask& task = tasks[static_cast<size_t>(*index)];
    if (std::string(TaskState(task)) == "done") {
        std::printf("task %d already done: %s\n", task.Index, task.Output.c_str());
        return kExitDone;
    }
    if (const std::string reason = UnusableSource(task.Source); !reason.empty()) {
        std::fprintf(stderr, "kaleondat-cli run-task: %s: %s\n", task.Source.c_str(),
                     reason.c_str());
        // A source folder that is not there at all is a share not mounted on this node.
        std::error_code ec;
        return std::filesystem::is_directory(std::filesystem::path(task.Source).parent_path(), ec)
                   ? kExitFailed
                   : kExitTempFail;
    }
    if (const std::string problem = OutputFolderProblem(task.Output); !problem.empty()) {
        std::fprintf(stderr, "kaleondat-cli run-task: %s\n", problem.c_str());
        return kExitTempFail;
    }

    TSignalWatcher signals;
    TQueueDispatcher dispatcher;
    SetMainThreadDispatcher(&dispatcher);
    struct DispatcherGuard {
        ~DispatcherGuard() { SetMainThreadDispatcher(nullptr); }
    } dispatcherGuard;
    LogToStandardError();

    std::unique_ptr<TLiveProgress> live;
    if (StandardOutputIsTerminal())
        live = std::make_unique<TLiveProgress>(stdout);
    int status = kExitFailed;
    {
        TFFEngine engine;
        if (!engine.LoadLibraries("")) {
            std::fprintf(stderr, "%s\n", engine.LastError().c_str());
            return kExitTempFail; // this node's libraries, not the file
        }
        TInputOptions input = task.Input;
        TOutputOptions output = task.OutputRecord;
        output.FileName = task.Output;
        const int t = engine.AddTask(task.Source, &input);
        if (t < 0) {
            std::fprintf(stderr, "***打开文件失败: %s\n", engine.LastError().c_str());
            return kExitFailed;
        }
        if (!engine.SetOutputFile(t, task.Output, &output)) {
            const std::string reason = engine.LastError();
            std::fprintf(stderr, "***不能进行正常转换: %s\n", reason.c_str());
            return FailureStatus(task.Output, reason);
        }
        const std::string label = "task " + std::to_string(task.Index) + " " + task.Source;
        engine.OnProgress = [&](TCustomFFEngine*, PProgressInfo p) {
            const long long percent =
                p->TotalDuration > 0 ? p->CurrentDuration * 100 / p->TotalDuration : -1;
            if (live) {
                live->Update(0, label, static_cast<int>(percent), p->CurrentDuration / 1e6);
                return;
            }
            std::printf("progress task=%d current_us=%lld total_us=%lld percent=%lld\n", task.Index,
                        static_cast<long long>(p->CurrentDuration),
                        static_cast<long long>(p->TotalDuration), percent);
            std::fflush(stdout);
        };
        std::atomic<bool> allDone{false};
        std::atomic<bool> finished{false};
        std::string failure;
        engine.OnTerminate = [&](TCustomFFEngine*, TTerminateInfo info) {
            if (info.TaskIndex >= 0) {
                finished = info.Finished;
                if (info.Exception) {
                    const std::string message = OneLine(info.ExceptionMsg);
                    RunInMainThread([&failure, message] { failure = message; });
                }
            } else {
                allDone = true;
            }
            dispatcher.Wake();
        };
        engine.StartTask(1);
        bool stopAsked = false;
        while (!allDone) {
            dispatcher.WaitAndProcess(std::chrono::milliseconds(1000));
            if (signals.Signalled() && !stopAsked) {
                stopAsked = true;
                engine.Stop(true);
            }
        }
        engine.ClearTasks();
        dispatcher.ProcessPending();
        if (live)
            live->Finish(0, label + (finished && !stopAsked ? "  done" : "  not done"));
        if (stopAsked) {
            // A stopped output is complete but short: it must not pass for the task's result.
            std::error_code ec;
            if (!finished)
                std::filesystem::remove(task.Output, ec);
            std::fprintf(stderr, "kaleondat-cli run-task: task %d interrupted by a signal\n",
                         task.Index);
            status = kExitTempFail;
        } else if (finished) {
            std::printf("task %d done: %s\n", task.Index, task.Output.c_str());
            status = kExitDone;
        } else {
            std::fprintf(stderr, "kaleondat-cli run-task: task %d failed: %s: %s\n", task.Index,
                         task.Source.c_str(), failure.c_str());
            status = FailureStatus(task.Output, failure);
        }
    }
    dispatcher.ProcessPending();
    live.reset();
    std::fflush(stdout);
    return status;
}
