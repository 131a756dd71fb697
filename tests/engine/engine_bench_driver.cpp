// kd-engine-bench: runs one batch through the engine component and prints its times, for
// bench/engine_bench.sh.
//
//   kd-engine-bench [--threads N] [--ext EXT] [--vcodec NAME] [--acodec NAME] [--size WxH]
//                   [--workers PROGRAM] --out FOLDER INPUT...
//   kd-engine-bench --spin N
//
// One task per input, output FOLDER/<n>.<EXT> (default "avi" with that format's own codecs);
// StartTask(N) (default 1; 0 runs every task in this thread). The tasks run in threads of this
// process, or with --workers in worker processes of PROGRAM (kaleondat-cli; their CPU time is
// counted too). Prints one line:
//   tasks=4 threads=2 wall=12.345 cpu=24.123 cpu_per_wall=1.95 peak_running=2 failed=0
// --spin N keeps N threads busy for 3 s and prints their CPU / wall: the most this machine gives
// one process now, against which the batches' figures are read.

#include "ff_engine.h"
#include "ff_loader.h"
#include "queue_dispatcher.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

double CpuSeconds() {
    rusage usage{};
    rusage children{};
    getrusage(RUSAGE_SELF, &usage);
    getrusage(RUSAGE_CHILDREN, &children); // worker processes that have ended
    auto sec = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return sec(usage.ru_utime) + sec(usage.ru_stime) + sec(children.ru_utime) +
           sec(children.ru_stime);
}

int Spin(int threads) {
    const double cpu0 = CpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    const auto end = wall0 + std::chrono::seconds(3);
    std::vector<std::thread> spinners;
    for (int i = 0; i < threads; ++i)
        spinners.emplace_back([end] {
            volatile double sink = 0;
            while (std::chrono::steady_clock::now() < end)
                for (int k = 0; k < 100000; ++k)
                    sink = sink + k;
        });
    for (auto& t : spinners)
        t.join();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    std::printf("spin threads=%d wall=%.3f cpu=%.3f cpu_per_wall=%.2f\n", threads, wall,
                CpuSeconds() - cpu0, (CpuSeconds() - cpu0) / wall);
    return 0;
}

int Usage() {
    std::fprintf(stderr, "usage: kd-engine-bench [--threads N] [--ext EXT] [--vcodec NAME] "
                         "[--acodec NAME] [--size WxH] [--workers PROGRAM] --out FOLDER "
                         "INPUT...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    int threads = 1;
    std::string ext = "avi", outFolder, workerProgram;
    TOutputOptions options;
    std::vector<std::string> inputs;
    if (argc == 3 && std::strcmp(argv[1], "--spin") == 0)
        return Spin(std::max(1, std::atoi(argv[2])));
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--threads" && hasValue)
            threads = std::atoi(argv[++i]);
        else if (arg == "--ext" && hasValue)
            ext = argv[++i];
        else if (arg == "--vcodec" && hasValue)
            options.VideoCodec = argv[++i];
        else if (arg == "--acodec" && hasValue)
            options.AudioCodec = argv[++i];
        else if (arg == "--size" && hasValue)
            options.FrameSize = argv[++i];
        else if (arg == "--workers" && hasValue)
            workerProgram = argv[++i];
        else if (arg == "--out" && hasValue)
            outFolder = argv[++i];
        else if (arg.rfind("--", 0) == 0)
            return Usage();
        else
            inputs.push_back(arg);
    }
    if (outFolder.empty() || inputs.empty())
        return Usage();

    TQueueDispatcher dispatcher;
    SetMainThreadDispatcher(&dispatcher);
    int failed = 0;
    {
        TFFEngine engine;
        if (!workerProgram.empty())
            ::setenv("KD_WORKER_PROGRAM", workerProgram.c_str(), 1);
        engine.SetWorkerProcesses(!workerProgram.empty());
        if (!engine.LoadLibraries("")) {
            std::fprintf(stderr, "kd-engine-bench: %s\n", engine.LastError().c_str());
            return 1;
        }
        std::atomic<bool> allDone{false};
        std::atomic<int> failures{0};
        engine.OnTerminate = [&](TCustomFFEngine*, TTerminateInfo info) {
            if (info.TaskIndex >= 0 && !info.Finished) {
                ++failures;
                std::fprintf(stderr, "task %d: %s\n", info.TaskIndex, info.ExceptionMsg.c_str());
            }
            if (info.TaskIndex == -1)
                allDone = true;
            dispatcher.Wake();
        };
        for (size_t i = 0; i < inputs.size(); ++i) {
            const int index = engine.AddTask(inputs[i]);
            const std::string out = outFolder + "/" + std::to_string(i) + "." + ext;
            if (index < 0 || !engine.SetOutputFile(index, out, &options)) {
                std::fprintf(stderr, "kd-engine-bench: %s\n", engine.LastError().c_str());
                return 1;
            }
        }
        const double cpu0 = CpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        engine.StartTask(threads);
        while (!allDone)
            dispatcher.WaitAndProcess(std::chrono::milliseconds(100));
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        const double cpu = CpuSeconds() - cpu0;
        failed = failures.load();
        std::printf("tasks=%zu threads=%d wall=%.3f cpu=%.3f cpu_per_wall=%.2f peak_running=%d "
                    "failed=%d\n",
                    inputs.size(), threads, wall, cpu, wall > 0 ? cpu / wall : 0.0,
                    engine.PeakRunningCount(), failed);
    }
    SetMainThreadDispatcher(nullptr);
    return failed == 0 ? 0 : 1;
}
