// kaleondat-cli job INPUT OUTPUT: one task of the engine component in a worker thread, its
// progress and its end on standard output, every log line on standard error.

#include "cli_usage.h"
#include "cli_verbs.h"
#include "signal_watcher.h"

#include "ff_engine.h"
#include "ff_logger.h"
#include "main_thread_dispatcher.h"
#include "queue_dispatcher.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

void PrintJobUsage() {
    PrintVerbUsage("job", stderr);
}

} // namespace

int RunJobVerb(int argc, char** argv) {
    // The option texts are task option texts: key=value lines, "<CRLF>" or real line breaks.
    TInputOptions inputOptions;
    TOutputOptions outputOptions;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool isInputText = arg == "--input-options";
        if (isInputText || arg == "--output-options") {
            // An input text goes before the input file, an output text before the output file.
            if (i + 1 >= argc || files.size() != (isInputText ? 0u : 1u)) {
                PrintJobUsage();
                return 2;
            }
            (isInputText ? inputOptions.ExtOptions : outputOptions.ExtOptions) = argv[++i];
            continue;
        }
        files.push_back(arg);
    }
    if (files.size() != 2) {
        PrintJobUsage();
        return 2;
    }
    const std::string& input = files[0];
    const std::string& output = files[1];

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

    int exitCode = 1;
    {
        TFFEngine engine;
        if (!engine.LoadLibraries("")) {
            std::fprintf(stderr, "%s\n", engine.LastError().c_str());
            return 2;
        }
        const int task = engine.AddTask(input, &inputOptions);
        if (task < 0 || !engine.SetOutputFile(task, output, &outputOptions)) {
            std::fprintf(stderr, "%s\n", engine.LastError().c_str());
            return 2;
        }

        // Progress comes on the main thread (the worker hands it over and waits); termination
        // notices come on a thread of their own and are handed over the same way.
        engine.OnProgress = [](TCustomFFEngine*, PProgressInfo p) {
            const long long percent =
                p->TotalDuration > 0 ? p->CurrentDuration * 100 / p->TotalDuration : -1;
            std::printf("progress task=%d current_us=%lld total_us=%lld percent=%lld\n",
                        p->TaskIndex, static_cast<long long>(p->CurrentDuration),
                        static_cast<long long>(p->TotalDuration), percent);
            std::fflush(stdout);
        };
        std::atomic<bool> allDone{false};
        std::atomic<bool> finished{false};
        engine.OnTerminate = [&](TCustomFFEngine*, TTerminateInfo info) {
            if (info.TaskIndex >= 0) {
                finished = info.Finished;
                const std::string message = OneLine(info.ExceptionMsg);
                RunInMainThread([&info, &message] {
                    std::printf("terminate task=%d finished=%d exception=%d message=%s\n",
                                info.TaskIndex, info.Finished ? 1 : 0, info.Exception ? 1 : 0,
                                message.c_str());
                    std::fflush(stdout);
                });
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
        exitCode = finished ? 0 : 1;
        engine.ClearTasks();
        // Destroying the component waits for the worker, still delivering what it hands over.
    }
    dispatcher.ProcessPending();
    return exitCode;
}
