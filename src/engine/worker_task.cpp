#include "worker_task.h"

#include "ff_logger.h"
#include "ffmpeg_job.h"
#include "main_thread_dispatcher.h"
#include "str_format.h"
#include "temporary_output.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace {

// How often the reader looks at the watchdog while the child is quiet.
constexpr int kPollMs = 200;

} // namespace

TWorkerTask::TWorkerTask(TFFmpeg& job, TWorkerAssignment assignment, TWorkerSettings settings)
    : job_(job), assignment_(std::move(assignment)), settings_(std::move(settings)) {}

TWorkerTask::~TWorkerTask() {
    Stop(true);      // waits until the child has gone and the notice is over
    thread_.reset(); // joins
    if (reaper_.joinable())
        reaper_.join();
}

void TWorkerTask::Start(bool threaded) {
    started_ = true;
    running_ = true;
    if (threaded) {
        // The reader takes the task's priority, as the thread a task runs in here would.
        thread_ = std::make_unique<TConvertThread>(
            [this] { Run(); }, static_cast<TThreadPriority>(assignment_.Priority));
        thread_->Resume();
    } else
        Run();
}

void TWorkerTask::Stop(bool wait) {
    if (running_.load()) {
        stopRequested_ = true;
        paused_ = false;
        Send(TWorkerMessage::Stop);
    }
    if (wait && started_)
        WaitDone();
}

void TWorkerTask::Pause() {
    if (!running_.load() || stopRequested_.load())
        return;
    paused_ = true;
    Send(TWorkerMessage::Pause);
}

void TWorkerTask::Resume() {
    {
        std::lock_guard lk(mutex_);
        lastProgress_ = std::chrono::steady_clock::now(); // the watchdog counts from here again
    }
    paused_ = false;
    Send(TWorkerMessage::Resume);
}

bool TWorkerTask::Finished() const {
    std::lock_guard lk(mutex_);
    return end_.Finished;
}
bool TWorkerTask::ExceptionRaised() const {
    std::lock_guard lk(mutex_);
    return end_.Exception;
}
std::string TWorkerTask::ExceptionMessage() const {
    std::lock_guard lk(mutex_);
    return end_.Message;
}
TWorkerStats TWorkerTask::Stats() const {
    std::lock_guard lk(mutex_);
    return end_.Stats;
}

void TWorkerTask::Send(TWorkerMessage::TKind kind) {
    std::lock_guard lk(mutex_);
    if (commandFd_ >= 0)
        WriteLine(commandFd_, EncodeControl(kind));
}

void TWorkerTask::CloseCommands() {
    std::lock_guard lk(mutex_);
    if (commandFd_ >= 0)
        ::close(commandFd_);
    commandFd_ = -1;
}

// On the main thread the wait keeps running the calls the reader hands over: it may be blocked
// in one of them.
void TWorkerTask::WaitDone() {
    IMainThreadDispatcher* d = MainThreadDispatcher();
    if (d != nullptr && d->IsMainThread()) {
        while (!done_.IsSet())
            d->WaitAndProcess(std::chrono::milliseconds(20));
    } else {
        done_.Wait();
    }
}

void TWorkerTask::Run() {
    TWorkerProcess process;
    std::string error;
    TWorkerEnd end;
    bool gotEnd = false;
    if (!SpawnWorker(settings_.Program, settings_.MemoryLimit, process, error)) {
        end.Exception = true;
        end.Message = "转换进程无法启动 (" + error + ")";
        Release();
    } else {
        pid_ = process.Pid;
        {
            std::lock_guard lk(mutex_);
            commandFd_ = process.CommandFd;
            lastProgress_ = std::chrono::steady_clock::now();
            WriteLine(commandFd_, EncodeTask(assignment_));
        }
        LogComponentFmt(&job_, llVerbose, "worker process %d started",
                        static_cast<int>(process.Pid));
        // Asked before the child could hear it: it hears it now.
        if (stopRequested_.load())
            Send(TWorkerMessage::Stop);
        else if (paused_.load())
            Send(TWorkerMessage::Pause);
        const bool hung = ReadReports(process, gotEnd);
        if (gotEnd) {
            // The task's end is known: its owner hears it now, while the child leaves.
            std::lock_guard lk(mutex_);
            end = end_;
            reaper_ = std::thread([this, process] {
                FinishProcess(process);
                Release();
            });
        } else {
            const int status = FinishProcess(process);
            Release();
            end.Exception = true;
            if (hung)
                end.Message = "转换进程无响应";
            else if (status == -1)
                end.Message = "转换进程意外结束";
            else if (WIFSIGNALED(status))
                end.Message = StrFormat("转换进程意外结束 (signal %d)", WTERMSIG(status));
            else
                end.Message = StrFormat("转换进程意外结束 (exit status %d)", WEXITSTATUS(status));
            RemoveTemporaryOutputs();
            LogComponent(&job_, llError, end.Message);
        }
    }
    {
        std::lock_guard lk(mutex_);
        end_ = end;
    }
    running_ = false;
    paused_ = false;
    if (job_.OnTerminate)
        job_.OnTerminate(&job_);
    // Nothing of the job may be touched from here on: a waiting owner may free it now.
    Release();
}

// Lets the child go: closes the channels once it has closed its end (killing it when it does not
// within the watchdog's time) and collects its status.
int TWorkerTask::FinishProcess(const TWorkerProcess& process) {
    CloseCommands();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(settings_.TimeoutSec);
    char sink[4096];
    for (;;) {
        pollfd p{process.ReportFd, POLLIN, 0};
        const int ready = ::poll(&p, 1, kPollMs);
        if (ready > 0) {
            const ssize_t n = ::read(process.ReportFd, sink, sizeof sink);
            if (n == 0 || (n < 0 && errno != EINTR))
                break;
        } else if (ready < 0 && errno != EINTR) {
            break;
        } else if (ready == 0 && std::chrono::steady_clock::now() >= deadline) {
            ::kill(process.Pid, SIGKILL);
            break;
        }
    }
    ::close(process.ReportFd);
    const int status = ReapWorker(process, deadline);
    pid_ = -1;
    return status;
}

// The run has two parts that end on their own (the process, the notice): the last one to end
// lets a waiting owner go on.
void TWorkerTask::Release() {
    if (--parts_ > 0)
        return;
    done_.Set();
    if (IMainThreadDispatcher* d = MainThreadDispatcher())
        d->Wake();
}

// A child that died never renamed or removed what it was writing: its outputs' temporary files
// go, as a failed run's do. Nothing was under the final names.
void TWorkerTask::RemoveTemporaryOutputs() const {
    for (const auto& output : assignment_.Outputs) {
        if (!IsPlainOutputFile(output.FileName))
            continue;
        std::error_code ec;
        std::filesystem::remove(TemporaryOutputName(output.FileName), ec);
    }
}

bool TWorkerTask::ReadReports(TWorkerProcess& process, bool& gotEnd) {
    TLineReader reader(process.ReportFd);
    bool greeted = false;
    const auto timeout = std::chrono::seconds(settings_.TimeoutSec);
    for (;;) {
        while (std::optional<std::string> line = reader.Next()) {
            const TWorkerMessage m = DecodeWorkerLine(*line);
            if (!greeted && m.Kind != TWorkerMessage::Hello) {
                // A program that does not speak this protocol version: never trust what follows.
                LogComponentFmt(&job_, llError, "worker process: %s",
                                m.Kind == TWorkerMessage::Invalid ? m.Text.c_str() : "no greeting");
                ::kill(process.Pid, SIGKILL);
                return false;
            }
            greeted = true;
            Deliver(m, gotEnd);
            if (gotEnd)
                return false;
        }
        pollfd p{process.ReportFd, POLLIN, 0};
        const int ready = ::poll(&p, 1, kPollMs);
        if (ready > 0) {
            if (!reader.Fill())
                return false; // the child closed its end: it has ended or is ending
            continue;
        }
        if (ready < 0 && errno != EINTR)
            return false;
        bool quiet = false;
        {
            std::lock_guard lk(mutex_);
            quiet = !paused_.load() && std::chrono::steady_clock::now() - lastProgress_ > timeout;
        }
        if (quiet) {
            ::kill(process.Pid, SIGKILL);
            return true;
        }
    }
}

void TWorkerTask::Deliver(const TWorkerMessage& m, bool& gotEnd) {
    switch (m.Kind) {
    case TWorkerMessage::Progress: {
        std::lock_guard lk(mutex_);
        lastProgress_ = std::chrono::steady_clock::now();
    }
        if (job_.OnProgress)
            job_.OnProgress(&job_, m.Values);
        break;
    case TWorkerMessage::Log:
        if (TFFLogger* logger = TFFLogger::Instance()) {
            const auto level = static_cast<TLogLevel>(std::clamp(m.Level, 0, 7));
            if (m.Library)
                logger->DoLibraryLog(CurrentThreadId(), LogLevelToLibrary(level), m.Text);
            else
                logger->DoComponentLog(&job_, level, m.Text);
        }
        break;
    case TWorkerMessage::End: {
        std::lock_guard lk(mutex_);
        end_ = m.EndInfo;
        gotEnd = true;
        break;
    }
    case TWorkerMessage::Invalid:
        LogComponentFmt(&job_, llWarning, "worker process: %s", m.Text.c_str());
        break;
    default:
        break;
    }
}
