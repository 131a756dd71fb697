#pragma once

// The engine component: a list of tasks, each one transcoding job with one input file and one to
// MaxFiles output files, run one after another in the caller's thread or N at a time in worker
// threads, with progress, preview, hook and termination events.
//
// Threads: the task operations are made from one controlling thread (normally the main thread).
// Workers call back into the component from their own threads; the component serialises each
// kind of event with a lock of its own because it fills one shared record per kind.

#include "av_probe.h"
#include "base_component.h"
#include "convert_thread.h"
#include "engine_records.h"
#include "ffmpeg_list.h"
#include "log_level.h"
#include "worker_task.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Misuse of the component ("Cannot %s while working.").
class FFEngineException : public std::runtime_error {
public:
    explicit FFEngineException(const std::string& message) : std::runtime_error(message) {}
};

class TCustomFFEngine : public TFFBaseComponent {
public:
    explicit TCustomFFEngine(TFFBaseComponent* owner = nullptr);
    // Stops every task with waiting, waits until every worker and every termination thread has
    // ended, then frees the jobs. No event is delivered from here on.
    ~TCustomFFEngine() override;

    // ---- properties --------------------------------------------------------------------------
    std::string About;
    const std::string& Version() const { return version_; }
    bool Preview() const { return preview_.load(); }
    void SetPreview(bool on);
    bool PreviewBitmap() const { return previewBitmap_.load(); }
    void SetPreviewBitmap(bool on);
    int ProgressInterval() const { return progressIntervalMs_.load(); }
    // Milliseconds; 100 or less is stored as 100.
    void SetProgressInterval(int milliseconds);
    TThreadPriority ThreadPriority() const { return threadPriority_.load(); }
    void SetThreadPriority(TThreadPriority priority) { threadPriority_.store(priority); }
    bool TriggerEventInMainThread() const { return triggerEventInMainThread_.load(); }
    void SetTriggerEventInMainThread(bool on) { triggerEventInMainThread_.store(on); }
    // Tasks run in worker processes (`kaleondat-cli worker`, see worker_task.h) unless they need
    // pictures in this process (custom hook, hook modules, previews) or no worker program is
    // found; off: every task runs in a thread of this process. On at construction.
    bool WorkerProcesses() const { return workerProcesses_.load(); }
    void SetWorkerProcesses(bool on) { workerProcesses_.store(on); }
    // Seconds a worker may go without a progress report (paused time not counted) before it is
    // killed; 120 at construction.
    int WorkerTimeout() const { return workerTimeoutSec_.load(); }
    void SetWorkerTimeout(int seconds) { workerTimeoutSec_.store(std::max(seconds, 1)); }
    // Address space each worker may take, in bytes (0: no cap). At construction the larger of
    // 8 GiB and the machine's memory; no cap in a sanitizer build, whose shadow memory needs more.
    int64_t WorkerMemoryLimit() const { return workerMemoryLimit_.load(); }
    void SetWorkerMemoryLimit(int64_t bytes) {
        workerMemoryLimit_.store(std::max<int64_t>(bytes, 0));
    }

    // Events. Assign them while no task runs.
    TCustomHookEvent OnCustomHook;
    TPreviewBitmapEvent OnPreviewBitmap;
    TProgressEvent OnProgress;
    TTerminateEvent OnTerminate;

    // ---- state -----------------------------------------------------------------------------
    std::string LastError() const;
    int TaskCount() const;
    // The media probe created with the component (for the caller's own use).
    TAVProbe* Probe() const { return probe_.get(); }
    // The job of a task (null for an index out of range); for reading only.
    TFFmpeg* Task(int index) const;

    // ---- task operations -------------------------------------------------------------------
    // Adds a task for `fileName`; its index, or -1 with the reason in LastError().
    int AddTask(const std::string& fileName, const TInputOptions* options = nullptr);
    // Adds an output file to a task; false with the reason in LastError().
    bool SetOutputFile(int taskIndex, const std::string& fileName,
                       const TOutputOptions* options = nullptr);
    void RemoveTask(int taskIndex);
    // Frees every task and returns to idle. Refused while a started batch has not ended.
    void ClearTasks();
    // 0: every task in turn in the caller's thread, returning when all have ended; N > 0: N
    // tasks at once in worker threads, returning at once.
    void StartTask(int threadCount);
    // Ends the batch: no further task starts; running ones are asked to end (and with `wait`
    // awaited); a task that never started still delivers its OnTerminate.
    void Stop(bool wait);
    // Holds every worker at its next packet boundary / lets them go on. Only in thread mode.
    void Pause();
    void Resume();

    bool LoadLibraries(const std::string& folder);
    bool LibrariesLoaded() const;
    AVFormatContext* InputFormatContext(int taskIndex, int inputIndex) const;

    // ---- run counters (for the owner's status and for tests) -------------------------------
    bool Working() const;
    bool AllDone() const;
    bool ThreadMode() const;
    bool Paused() const;
    int FinishedCount() const;
    int PendingCount() const;
    int NextTask() const;
    // Tasks whose run is under way now, and the most that were at once since StartTask.
    int RunningCount() const { return running_.load(); }
    int PeakRunningCount() const { return peakRunning_.load(); }
    static constexpr int MaxFiles = 20;
    static constexpr int Verbosity = 1;

private:
    friend class TEnginePin;

    // Callbacks of the jobs (their threads).
    void TaskProgress(TCustomFFmpeg* job, const TJobProgress& values);
    void TaskTerminate(TCustomFFmpeg* job);
    // Called by the jobs once they have the hook and preview callbacks.
    void TaskCustomHook(TCustomFFmpeg* job, TBitmap* bitmap, int frameNumber, int64_t pts,
                        bool& update, bool& stopHook);
    void TaskPreviewBitmap(TCustomFFmpeg* job, TBitmap* bitmap, int frameNumber, int64_t pts);

    void CheckWorking(const char* operation) const;
    // Starts the task at NextTask; false when none is pending.
    bool StartNextTask();
    void ApplyCodecThreads(TFFmpeg* job, int concurrentTasks) const;
    // The stand-in that runs task `index` in a worker process, or null when it runs in a thread
    // here; logs which (engine_workers.cpp).
    std::unique_ptr<TWorkerTask> PrepareWorker(TFFmpeg* job, int index, TThreadPriority priority);
    void DeliverTerminate(const TTerminateInfo& info, bool threaded);
    void JoinEndedTerminateThreads(bool all);
    void WaitForTerminateThreads();
    // Frees retired jobs when this thread may (see ff_engine.cpp).
    void ReapRetired();
    void WaitUntil(const std::function<bool()>& done, std::unique_lock<std::mutex>& lock);
    void SetupOutput(TFFmpeg& job, const TOutputOptions& options);
    void ApplyOutputFields(TFFmpeg& job, const TOutputOptions& options);
    // Opens the output and records the video stream it will encode (codec and size as the
    // pending state gives them to the stream about to be made).
    bool OpenOutputWithHints(TFFmpeg& job, const std::string& fileName);
    void Log(TLogLevel level, const std::string& text) const;

    const std::string version_ = "3.3";
    std::atomic<bool> preview_{false};
    std::atomic<bool> previewBitmap_{false};
    std::atomic<int> progressIntervalMs_{500};
    std::atomic<TThreadPriority> threadPriority_{tpNormal};
    std::atomic<bool> triggerEventInMainThread_{true};
    std::atomic<bool> workerProcesses_{true};
    std::atomic<int> workerTimeoutSec_{120};
    std::atomic<int64_t> workerMemoryLimit_;
    std::unique_ptr<TAVProbe> probe_;

    // Lock order: runMutex_ -> the event locks -> stateMutex_. stateMutex_ is a leaf: nothing
    // is called while it is held.
    //
    // runMutex_: one task operation at a time; starting a task, the stop's first step, pause and
    // resume exclude one another (so that a stop never meets a job half started).
    mutable std::recursive_mutex runMutex_;
    // The event locks. The terminate lock is re-entered when a task that fails at its start
    // terminates inside the start made by another task's termination.
    std::mutex hookLock_;
    std::mutex previewLock_;
    std::mutex progressLock_;
    std::recursive_mutex terminateLock_;

    // Guarded by stateMutex_.
    mutable std::mutex stateMutex_;
    std::condition_variable stateChanged_;
    TFFmpegList tasks_;
    std::string lastError_;
    int finishedCount_ = 0;
    int nextTask_ = -1;
    int pendingCount_ = 0;
    bool working_ = false;
    bool allDone_ = false;
    bool threadMode_ = false;
    bool paused_ = false;
    bool destroying_ = false;
    int runningTasks_ = 0; // tasks StartTask lets run at once (1 in single mode)
    // Jobs taken off the list by ClearTasks but not freed yet, and how many engine sections hold
    // job pointers now (a retired job is freed only when none does).
    std::vector<std::unique_ptr<TFFmpeg>> retired_;
    int pins_ = 0;

    std::atomic<int> running_{0};
    std::atomic<int> peakRunning_{0};

    // The shared event records (each under its event lock).
    TProgressInfo progressInfo_;
    TTerminateInfo terminateInfo_;
    THookInfo hookInfo_;
    TPreviewInfo previewInfo_;

    // Termination threads of threaded runs. Each delivers after the one before it, so that the
    // final event never overtakes a task's. Guarded by terminateThreadsMutex_.
    struct TDoTerminateThread {
        std::thread Thread;
        std::shared_future<void> Done;
    };
    std::mutex terminateThreadsMutex_;
    std::list<TDoTerminateThread> terminateThreads_;
    std::shared_future<void> lastTerminateDone_;
};

class TFFEngine : public TCustomFFEngine {
public:
    explicit TFFEngine(TFFBaseComponent* owner = nullptr) : TCustomFFEngine(owner) {}
};
