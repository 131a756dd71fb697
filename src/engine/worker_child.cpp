#include "worker_child.h"

#include "ff_engine.h"
#include "ff_logger.h"
#include "sync_event.h"
#include "worker_process.h"
#include "worker_protocol.h"
#include "worker_sandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The exit status of a worker whose engine went away in the middle of its task (nobody reads it).
constexpr int kEngineGoneStatus = 3;

// The test-only fault: what to do, and at which progress report.
struct TFault {
    enum { None, Segv, Abort, Exit, Hang, Stall, Oom, Exec } Kind = None;
    int AtReport = 0;
};

// "KIND:N" or "KIND:N:TEXT"; with TEXT only a task with a file name containing it is hit.
TFault ReadFault(const TWorkerAssignment& assignment) {
    TFault fault;
    const char* value = std::getenv("KD_WORKER_FAULT_INJECT");
    if (value == nullptr)
        return fault;
    const std::string text = value;
    const size_t first = text.find(':');
    const size_t second = first == std::string::npos ? first : text.find(':', first + 1);
    const std::string kind = text.substr(0, first);
    if (first != std::string::npos)
        fault.AtReport = std::atoi(text.c_str() + first + 1);
    if (second != std::string::npos) {
        const std::string needle = text.substr(second + 1);
        bool named = assignment.InputFile.find(needle) != std::string::npos;
        for (const auto& output : assignment.Outputs)
            named = named || output.FileName.find(needle) != std::string::npos;
        if (!named)
            return fault;
    }
    if (kind == "segv")
        fault.Kind = TFault::Segv;
    else if (kind == "abort")
        fault.Kind = TFault::Abort;
    else if (kind == "exit")
        fault.Kind = TFault::Exit;
    else if (kind == "hang")
        fault.Kind = TFault::Hang;
    else if (kind == "stall")
        fault.Kind = TFault::Stall;
    else if (kind == "oom")
        fault.Kind = TFault::Oom;
    else if (kind == "exec")
        fault.Kind = TFault::Exec;
    return fault;
}

[[noreturn]] void Hang() {
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

void Trigger(const TFault& fault) {
    switch (fault.Kind) {
    case TFault::Segv:
        // The default action, even where a sanitizer would turn the signal into an exit status.
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
        break;
    case TFault::Abort:
        std::abort();
    case TFault::Exit:
        std::_Exit(7);
    case TFault::Hang:
        Hang();
    case TFault::Stall:
        // A slow stretch of input: the conversion waits, then goes on (and hears a stop).
        std::this_thread::sleep_for(std::chrono::seconds(2));
        break;
    case TFault::Exec:
        // What a decoder taken over by its input would do next: start a program. Refused, the
        // conversion goes on; let through, the worker becomes a shell that ends without a report.
        ::execl("/bin/sh", "sh", "-c", "exit 0", static_cast<char*>(nullptr));
        break;
    case TFault::Oom: {
        // Touch memory until the address space limit refuses more; what happens then is up to
        // the process, as with a decoder that runs out.
        std::vector<std::unique_ptr<char[]>> hoard;
        for (;;) {
            hoard.emplace_back(new char[64 << 20]);
            std::memset(hoard.back().get(), 1, 64 << 20);
        }
    }
    case TFault::None:
        break;
    }
}

// The report channel; lines of several threads never interleave.
class TReporter {
public:
    explicit TReporter(int fd) : fd_(fd) {}
    void Send(const std::string& line) {
        std::lock_guard lk(mutex_);
        WriteLine(fd_, line);
    }

private:
    int fd_;
    std::mutex mutex_;
};

TWorkerEnd EndOf(const TCustomFFmpeg& job) {
    TWorkerEnd end;
    end.Finished = job.Finished();
    end.Exception = job.ExceptionRaised();
    end.Message = job.ExceptionMessage();
    end.Stats = TWorkerStats{job.VideoSize(), job.AudioSize(), job.OtherSize(),
                             job.ExtraSize(), job.DupFrames(), job.DropFrames()};
    return end;
}

} // namespace

int RunWorkerChild(int commandFd, int reportFd) {
    // Before anything of the task is read, let alone its files opened.
    const std::string unconfined = ConfineWorkerProcess();
    TLineReader commands(commandFd);
    std::optional<std::string> first;
    while (!(first = commands.Next()))
        if (!commands.Fill())
            return 3;
    TWorkerMessage task = DecodeWorkerLine(*first);
    if (task.Kind != TWorkerMessage::Task)
        return 3;
    const TWorkerAssignment& assignment = task.Assignment;
    const TFault fault = ReadFault(assignment);

    TReporter reporter(reportFd);
    reporter.Send(EncodeHello());

    TFFLogger* logger = TFFLogger::DefaultLogger();
    logger->TriggerEventInMainThread = false;
    logger->OnLog = [&reporter, logger](const TFFBaseComponent* sender, uint32_t, TLogLevel level,
                                        const std::string& text) {
        reporter.Send(EncodeLog(level, sender == logger, text));
    };
    logger->SetLogLevel(static_cast<TLogLevel>(assignment.LogLevel));
    logger->InstallLogCallback();
    if (!unconfined.empty())
        LogComponent(logger, llWarning, unconfined);

    if (fault.Kind != TFault::None && fault.AtReport <= 0)
        Trigger(fault);

    TSyncEvent ended(false);
    // The task runs here: a worker server of this process's own (which the engine starts ahead
    // of a batch) would cost a whole program start for nothing.
    MarkWorkerProcess();
    TFFEngine engine;
    engine.SetWorkerProcesses(false);
    auto failEarly = [&](const std::string& message) {
        // The engine opened these files a moment ago; failing now is still the task's failure.
        TWorkerEnd end;
        end.Exception = true;
        end.Message = message;
        LogComponent(&engine, llError, message);
        reporter.Send(EncodeEnd(end));
        return 0;
    };
    const int index =
        engine.AddTask(assignment.InputFile, assignment.Input ? &*assignment.Input : nullptr);
    if (index < 0)
        return failEarly(engine.LastError());
    for (const auto& output : assignment.Outputs)
        if (!engine.SetOutputFile(index, output.FileName,
                                  output.Options ? &*output.Options : nullptr))
            return failEarly(engine.LastError());
    TFFmpeg* job = engine.Task(index);
    job->ProgressInterval = assignment.ProgressIntervalUs;
    job->SetCodecThreads(AVMEDIA_TYPE_VIDEO, assignment.VideoThreads);
    job->SetCodecThreads(AVMEDIA_TYPE_AUDIO, assignment.AudioThreads);
    job->SetCodecThreads(AVMEDIA_TYPE_SUBTITLE, assignment.SubtitleThreads);
    job->SetEncoderThreads(assignment.EncoderThreads);
    std::atomic<int> reports{0};
    job->OnProgress = [&](TCustomFFmpeg*, const TJobProgress& values) {
        reporter.Send(EncodeProgress(values));
        if (fault.Kind != TFault::None && ++reports == fault.AtReport)
            Trigger(fault);
    };
    job->OnTerminate = [&](TCustomFFmpeg* j) {
        reporter.Send(EncodeEnd(EndOf(*j)));
        ended.Set();
    };

    int wake[2]; // closed when the task has ended: the control thread leaves at once
    if (::pipe2(wake, O_CLOEXEC) != 0)
        return failEarly(std::strerror(errno));
    TConvertThread* thread = job->Start(true, static_cast<TThreadPriority>(assignment.Priority));
    if (thread == nullptr) {
        ended.Wait(); // a start that failed has sent its notice already
        ::close(wake[0]);
        ::close(wake[1]);
        return 0;
    }
    // Control lines arrive while the job runs. The end of the channel while it runs means the
    // engine's program has gone (killed, crashed): nobody will take the output, and stopping
    // would give its unfinished file the final name. The worker leaves at once instead, as a
    // task's thread ends with a killed program: the temporary file stays for the next run to
    // replace, and its lock goes with the process.
    std::thread control([&] {
        for (;;) {
            while (std::optional<std::string> line = commands.Next()) {
                const TWorkerMessage m = DecodeWorkerLine(*line);
                if (m.Kind == TWorkerMessage::Pause)
                    job->Pause();
                else if (m.Kind == TWorkerMessage::Resume)
                    job->Resume();
                else if (m.Kind == TWorkerMessage::Stop)
                    job->Stop(false);
            }
            pollfd p[2] = {{commandFd, POLLIN, 0}, {wake[0], POLLIN, 0}};
            while (::poll(p, 2, -1) < 0 && errno == EINTR) {
            }
            if (p[1].revents != 0)
                return; // the task has ended
            if (!commands.Fill())
                std::_Exit(kEngineGoneStatus);
        }
    });
    thread->Resume();
    ended.Wait();
    ::close(wake[1]);
    control.join();
    ::close(wake[0]);
    return 0;
}
