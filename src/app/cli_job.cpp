// kaleondat-cli job INPUT OUTPUT: one transcoding job in a worker thread, its progress and its end
// on standard output, every log line on standard error.

#include "cli_verbs.h"

#include "custom_ffmpeg.h"
#include "ff_loader.h"
#include "ff_logger.h"
#include "main_thread_dispatcher.h"
#include "queue_dispatcher.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>
#include <pthread.h>
#include <string>
#include <thread>

namespace {

// Signals are taken by a thread that waits for them (sigwait), never by a handler: stopping a job
// is far from async-signal-safe. That thread only raises a flag and wakes the main thread, which
// does the stopping.
class TSignalWatcher {
public:
    TSignalWatcher() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        sigaddset(&set_, SIGUSR1); // our own "quit" for the watcher
        // Blocked before any other thread exists, so every later thread inherits the mask.
        pthread_sigmask(SIG_BLOCK, &set_, nullptr);
        thread_ = std::thread([this] { Watch(); });
    }
    ~TSignalWatcher() {
        quit_ = true;
        pthread_kill(thread_.native_handle(), SIGUSR1);
        thread_.join();
    }
    bool Signalled() const { return signalled_.load(); }

private:
    void Watch() {
        for (;;) {
            int sig = 0;
            if (sigwait(&set_, &sig) != 0)
                continue;
            if (quit_)
                return;
            if (sig == SIGINT || sig == SIGTERM) {
                signalled_ = true;
                if (IMainThreadDispatcher* d = MainThreadDispatcher())
                    d->Wake();
            }
        }
    }

    sigset_t set_;
    std::atomic<bool> quit_{false};
    std::atomic<bool> signalled_{false};
    std::thread thread_;
};

std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

} // namespace

int RunJobVerb(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kaleondat-cli job INPUT OUTPUT\n");
        return 2;
    }
    const std::string input = argv[1];
    const std::string output = argv[2];

    TSignalWatcher signals;
    TQueueDispatcher dispatcher;
    SetMainThreadDispatcher(&dispatcher);
    struct DispatcherGuard {
        ~DispatcherGuard() { SetMainThreadDispatcher(nullptr); }
    } dispatcherGuard;

    TFFLogger* logger = TFFLogger::DefaultLogger();
    logger->OnLog = [](const TFFBaseComponent*, uint32_t threadId, TLogLevel level,
                       const std::string& message) {
        std::fprintf(stderr, "#%u.%d: %s\n", threadId, static_cast<int>(level), message.c_str());
    };
    if (!FFLoader().LoadLibs(kEngineLibraries)) {
        std::fprintf(stderr, "%s\n", FFLoader().LastErrMsg().c_str());
        return 2;
    }

    int exitCode = 1;
    {
        TCustomFFmpeg job(20);
        job.Reset();
        try {
            if (!job.OpenInputFile(input)) {
                std::fprintf(stderr, "%s\n", job.LastError().c_str());
                return 2;
            }
            if (job.OpenOutputFile(output) < 0) {
                std::fprintf(stderr, "%s\n", job.LastError().c_str());
                return 2;
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 2;
        }

        // Both events are printed on the main thread: the worker hands them over and waits.
        job.OnProgress = [](TCustomFFmpeg*, const TJobProgress& p) {
            RunInMainThread([p] {
                const long long percent =
                    p.TotalDuration > 0 ? p.CurrentDuration * 100 / p.TotalDuration : -1;
                std::printf("progress task=0 current_us=%lld total_us=%lld percent=%lld\n",
                            static_cast<long long>(p.CurrentDuration),
                            static_cast<long long>(p.TotalDuration), percent);
                std::fflush(stdout);
            });
        };
        std::atomic<bool> terminated{false};
        job.OnTerminate = [&terminated](TCustomFFmpeg* j) {
            const bool finished = j->Finished();
            const bool exception = j->ExceptionRaised();
            const std::string message = OneLine(j->ExceptionMessage());
            RunInMainThread([=] {
                std::printf("terminate task=0 finished=%d exception=%d message=%s\n",
                            finished ? 1 : 0, exception ? 1 : 0, message.c_str());
                std::fflush(stdout);
            });
            terminated = true;
            if (IMainThreadDispatcher* d = MainThreadDispatcher())
                d->Wake();
        };

        if (TConvertThread* worker = job.Start(true, tpNormal))
            worker->Resume();
        bool stopAsked = false;
        while (!terminated) {
            dispatcher.WaitAndProcess(std::chrono::milliseconds(1000));
            if (signals.Signalled() && !stopAsked) {
                stopAsked = true;
                job.Stop(true);
            }
        }
        exitCode = job.Finished() ? 0 : 1;
        // The job's destruction waits for the worker, still delivering what it hands over.
    }
    dispatcher.ProcessPending();
    return exitCode;
}
