// The component's task operations and run control.
//
// Freeing jobs. A job may be freed only when no thread still uses it. Its own run is covered by
// the job (its destructor waits until the worker has left the run), but the component holds raw
// job pointers in a few places: while it starts a task (in single mode for the whole run), while
// it stops, pauses or resumes the list, and while it turns a job's callback into an event. Any of
// these can reach a handler that calls ClearTasks — the final OnTerminate is expected to. So
// ClearTasks only takes the jobs off the list ("retired"); they are freed by a thread that holds
// no such pointer and is not inside a job's callback, once no other thread holds one either.

#include "ff_engine.h"

#include "codec_threads.h"
#include "engine_pin.h"
#include "ff_loader.h"
#include "ff_logger.h"
#include "main_thread_dispatcher.h"
#include "option_dispatcher.h"
#include "str_format.h"
#include "task_option_text.h"
#include "thread_priority.h"
#include "worker_process.h"

#include <algorithm>
#include <chrono>

TCustomFFEngine::TCustomFFEngine(TFFBaseComponent* owner)
    : TFFBaseComponent(owner), workerMemoryLimit_(DefaultWorkerMemoryLimit()),
      probe_(std::make_unique<TAVProbe>(this)) {
    // The worker server loads the libraries while the program starts up, not when the first
    // task is waiting for it.
    if (const std::string program = FindWorkerProgram(); !program.empty())
        PrestartWorkerServer(program);
}

TCustomFFEngine::~TCustomFFEngine() {
    std::vector<TFFmpeg*> jobs;
    {
        std::lock_guard lk(stateMutex_);
        destroying_ = true;
        pendingCount_ = 0;
        jobs = tasks_.Items();
        for (auto& job : retired_)
            jobs.push_back(job.get());
    }
    {
        std::lock_guard run(runMutex_); // no start is half done
    }
    try {
        StopJobs(jobs, true);
    } catch (const std::exception& e) {
        Log(llError, e.what());
    }
    // Termination threads call handlers with this component: they end before it does.
    WaitForTerminateThreads();
    {
        std::unique_lock lk(stateMutex_);
        WaitUntil([this] { return pins_ == 0; }, lk);
    }
    JoinEndedTerminateThreads(true);
    // No event is in progress once each lock has been entered and left.
    { std::lock_guard lk(hookLock_); }
    { std::lock_guard lk(previewLock_); }
    { std::lock_guard lk(progressLock_); }
    { std::lock_guard lk(terminateLock_); }
    std::vector<std::unique_ptr<TFFmpeg>> doomed;
    {
        std::lock_guard lk(stateMutex_);
        doomed = tasks_.TakeAll();
        for (auto& job : retired_)
            doomed.push_back(std::move(job));
        retired_.clear();
    }
    doomed.clear();
    probe_.reset();
}

// ---- properties ---------------------------------------------------------------------------

void TCustomFFEngine::SetPreview(bool on) {
    preview_.store(on);
    TEnginePin pin(*this);
    std::vector<TFFmpeg*> jobs;
    {
        std::lock_guard lk(stateMutex_);
        jobs = tasks_.Items();
    }
    SetJobsHookFlag(jobs, 1, on);
}

void TCustomFFEngine::SetPreviewBitmap(bool on) {
    previewBitmap_.store(on);
    TEnginePin pin(*this);
    std::vector<TFFmpeg*> jobs;
    {
        std::lock_guard lk(stateMutex_);
        jobs = tasks_.Items();
    }
    SetJobsHookFlag(jobs, 2, on);
}

void TCustomFFEngine::SetProgressInterval(int milliseconds) {
    progressIntervalMs_.store(std::max(milliseconds, 100));
}

std::string TCustomFFEngine::LastError() const {
    std::lock_guard lk(stateMutex_);
    return lastError_;
}

int TCustomFFEngine::TaskCount() const {
    std::lock_guard lk(stateMutex_);
    return tasks_.Count();
}

TFFmpeg* TCustomFFEngine::Task(int index) const {
    std::lock_guard lk(stateMutex_);
    return tasks_.Item(index);
}

bool TCustomFFEngine::Working() const {
    std::lock_guard lk(stateMutex_);
    return working_;
}
bool TCustomFFEngine::AllDone() const {
    std::lock_guard lk(stateMutex_);
    return allDone_;
}
bool TCustomFFEngine::ThreadMode() const {
    std::lock_guard lk(stateMutex_);
    return threadMode_;
}
bool TCustomFFEngine::Paused() const {
    std::lock_guard lk(stateMutex_);
    return paused_;
}
int TCustomFFEngine::FinishedCount() const {
    std::lock_guard lk(stateMutex_);
    return finishedCount_;
}
int TCustomFFEngine::PendingCount() const {
    std::lock_guard lk(stateMutex_);
    return pendingCount_;
}
int TCustomFFEngine::NextTask() const {
    std::lock_guard lk(stateMutex_);
    return nextTask_;
}

void TCustomFFEngine::Log(TLogLevel level, const std::string& text) const {
    LogComponent(this, level, text);
}

// ---- task operations ----------------------------------------------------------------------

void TCustomFFEngine::CheckWorking(const char* operation) const {
    std::lock_guard lk(stateMutex_);
    if (working_)
        throw FFEngineException(StrFormat("Cannot %s while working.", operation));
}

int TCustomFFEngine::AddTask(const std::string& fileName, const TInputOptions* options) {
    ReapRetired(); // never with the run lock held: a worker may need it to end
    std::lock_guard run(runMutex_);
    CheckWorking("AddTask");
    auto job = std::make_unique<TFFmpeg>(MaxFiles, this);
    try {
        job->Reset();
        SetOption(job->Pending, *job, "v", std::to_string(Verbosity));
        job->SetHookFlags((preview_.load() ? 1 : 0) | (previewBitmap_.load() ? 2 : 0));
        if (options) {
            TInputOptions copy = *options;
            if (copy.FileName.empty())
                copy.FileName = fileName;
            job->SetInputOptions(0, &copy);
            ApplyInputOptionText(job->Pending, *job, copy.ExtOptions);
            if (!copy.FileFormat.empty())
                SetOption(job->Pending, *job, "f", copy.FileFormat);
            if (copy.StartTime != AV_NOPTS_VALUE)
                SetOption(job->Pending, *job, "ss", DurationOptionText(copy.StartTime));
            if (copy.ProgramID >= 0)
                SetOption(job->Pending, *job, "programid", std::to_string(copy.ProgramID));
        }
        if (!job->OpenInputFile(fileName)) {
            std::lock_guard lk(stateMutex_);
            lastError_ = job->LastError();
            return -1;
        }
        job->InputProbe(0);
        job->OnProgress = [this](TCustomFFmpeg* j, const TJobProgress& values) {
            TaskProgress(j, values);
        };
        job->OnTerminate = [this](TCustomFFmpeg* j) { TaskTerminate(j); };
        job->OnPreviewBitmap = [this](TCustomFFmpeg* j, TBitmap* bitmap, int64_t timeUs,
                                      int frameNumber) {
            TaskPreviewBitmap(j, bitmap, frameNumber, timeUs);
        };
    } catch (const std::exception& e) {
        std::lock_guard lk(stateMutex_);
        lastError_ = e.what();
        return -1;
    }
    if (workerProcesses_.load())
        if (const std::string program = FindWorkerProgram(); !program.empty())
            PrestartWorkerServer(program); // ready by the time the batch starts
    std::lock_guard lk(stateMutex_);
    return tasks_.Add(std::move(job));
}

bool TCustomFFEngine::SetOutputFile(int taskIndex, const std::string& fileName,
                                    const TOutputOptions* options) {
    std::lock_guard run(runMutex_);
    CheckWorking("SetOutputFile");
    TFFmpeg* job = Task(taskIndex);
    auto fail = [this](const std::string& message) {
        std::lock_guard lk(stateMutex_);
        lastError_ = message;
        return false;
    };
    if (!job)
        return fail(StrFormat("List index out of bounds (%d)", taskIndex));
    if (job->OutputCount() >= MaxFiles)
        return fail(StrFormat("max output files %d reached", MaxFiles));
    const int outputIndex = job->OutputCount();
    try {
        bool opened = false;
        if (options) {
            TOutputOptions copy = *options;
            if (copy.FileName.empty())
                copy.FileName = fileName;
            job->SetOutputOptions(outputIndex, &copy);
            const TOutputStreamDefaults defaults{
                copy.AudioCodec,  copy.VideoCodec,     copy.SubtitleCodec, copy.AudioPreset,
                copy.VideoPreset, copy.SubtitlePreset, copy.FrameSize,     copy.VideoFilters};
            TOutputOpenSteps steps;
            steps.applyTarget = [&] {
                static const char* const kTargets[] = {"", "vcd", "svcd", "dvd"};
                if (copy.Target < 1 || copy.Target > 3)
                    return;
                const char* norm = copy.TargetNorm == 1   ? "pal"
                                   : copy.TargetNorm == 2 ? "ntsc"
                                                          : "auto";
                job->ApplyTarget(kTargets[copy.Target], norm,
                                 copy.TargetDefaultNorm == 1 ? "pal" : "ntsc");
            };
            steps.applyRecordFields = [&] { ApplyOutputFields(*job, copy); };
            steps.openOutput = [&] {
                if (copy.VideoHook)
                    job->OnCustomHook = [this](TCustomFFmpeg* j, TBitmap* bitmap, bool& stopHook,
                                               bool& update, int64_t timeUs, int frameNumber) {
                        TaskCustomHook(j, bitmap, frameNumber, timeUs, update, stopHook);
                    };
                return OpenOutputWithHints(*job, fileName);
            };
            opened = ApplyOutputOptionText(job->Pending, *job, copy.ExtOptions, defaults, steps);
        } else {
            job->SetOutputOptions(outputIndex, nullptr);
            opened = OpenOutputWithHints(*job, fileName);
        }
        if (!opened) {
            job->SetOutputOptions(outputIndex, nullptr);
            return fail(job->LastError());
        }
        return true;
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

void TCustomFFEngine::RemoveTask(int taskIndex) {
    std::lock_guard run(runMutex_);
    CheckWorking("RemoveTask");
    std::unique_ptr<TFFmpeg> doomed;
    {
        std::lock_guard lk(stateMutex_);
        std::vector<std::unique_ptr<TFFmpeg>> all = tasks_.TakeAll();
        if (taskIndex >= 0 && taskIndex < static_cast<int>(all.size())) {
            doomed = std::move(all[static_cast<size_t>(taskIndex)]);
            all.erase(all.begin() + taskIndex);
        }
        for (auto& job : all)
            tasks_.Add(std::move(job));
    }
    if (doomed) {
        // Never started: its notice must not reach the component when it is freed.
        doomed->OnTerminate = nullptr;
        doomed->OnProgress = nullptr;
        doomed->OnPreviewBitmap = nullptr;
        doomed->OnCustomHook = nullptr;
    }
}

void TCustomFFEngine::ClearTasks() {
    {
        std::lock_guard run(runMutex_);
        std::lock_guard lk(stateMutex_);
        if (working_ && !allDone_)
            throw FFEngineException("Cannot ClearTasks while working.");
        std::vector<std::unique_ptr<TFFmpeg>> taken = tasks_.TakeAll();
        for (auto& job : taken) {
            // Jobs of a batch that never started would send their notice when freed.
            if (!working_) {
                job->OnTerminate = nullptr;
                job->OnProgress = nullptr;
                job->OnPreviewBitmap = nullptr;
                job->OnCustomHook = nullptr;
            }
            retired_.push_back(std::move(job));
        }
        lastError_.clear();
        finishedCount_ = 0;
        nextTask_ = -1;
        pendingCount_ = 0;
        allDone_ = false;
        threadMode_ = false;
        working_ = false;
        paused_ = false;
        runningTasks_ = 0;
    }
    ReapRetired();
}

void TCustomFFEngine::ReapRetired() {
    if (engine_detail::tlsPins > 0 || engine_detail::tlsCallbackDepth > 0)
        return; // an outer section of this thread frees them when it ends
    std::vector<std::unique_ptr<TFFmpeg>> doomed;
    {
        std::unique_lock lk(stateMutex_);
        if (retired_.empty())
            return;
        WaitUntil([this] { return pins_ == 0; }, lk);
        doomed.swap(retired_);
    }
    doomed.clear(); // each waits until its worker has left the run
}

// Waits with `lock` (on stateMutex_) held between checks. The main thread keeps running the calls
// that workers hand to it meanwhile: a worker blocked in such a hand-over may be what we wait for.
void TCustomFFEngine::WaitUntil(const std::function<bool()>& done,
                                std::unique_lock<std::mutex>& lock) {
    IMainThreadDispatcher* d = engine_detail::DispatcherOnThisThread();
    if (!d) {
        stateChanged_.wait(lock, done);
        return;
    }
    while (!done()) {
        lock.unlock();
        d->WaitAndProcess(std::chrono::milliseconds(20));
        lock.lock();
    }
}

void TCustomFFEngine::StartTask(int threadCount) {
    int taskCount = 0;
    {
        ReapRetired();
        TEnginePin pin(*this); // before the run lock: a pin may free jobs when it ends
        std::lock_guard run(runMutex_);
        CheckWorking("StartTask");
        {
            std::lock_guard lk(stateMutex_);
            taskCount = tasks_.Count();
            finishedCount_ = 0;
            nextTask_ = 0;
            pendingCount_ = taskCount;
            allDone_ = false;
            threadMode_ = threadCount > 0;
            working_ = true;
            paused_ = false;
            runningTasks_ = threadCount > 0 ? std::min(threadCount, std::max(taskCount, 1)) : 1;
        }
        peakRunning_.store(0);
        if (threadCount > 0) {
            for (int started = 0; started < threadCount; ++started)
                if (!StartNextTask())
                    break;
        }
    }
    if (threadCount <= 0) {
        // Single mode: each start runs its task to the end before the next one starts.
        TEnginePin pin(*this);
        while (StartNextTask()) {
        }
    }
    if (taskCount == 0) {
        // Nothing to run still ends the run, or the batch could never be cleared.
        std::lock_guard tl(terminateLock_);
        bool send = false;
        {
            std::lock_guard lk(stateMutex_);
            if (working_ && !allDone_) {
                allDone_ = true;
                send = !destroying_;
            }
        }
        if (send && OnTerminate) {
            terminateInfo_ = TTerminateInfo{-1, true, false, ""};
            DeliverTerminate(terminateInfo_, threadCount > 0);
        }
    }
}

bool TCustomFFEngine::StartNextTask() {
    TEnginePin pin(*this);
    std::unique_lock run(runMutex_);
    TFFmpeg* job = nullptr;
    bool threaded = false;
    bool paused = false;
    int concurrent = 1;
    int index = -1;
    {
        std::lock_guard lk(stateMutex_);
        if (pendingCount_ < 1 || destroying_)
            return false;
        --pendingCount_;
        index = nextTask_;
        job = tasks_.Item(nextTask_);
        ++nextTask_;
        threaded = threadMode_;
        paused = paused_;
        // Tasks that will run beside this one: the batch's width while others wait, then only
        // those still running (the tail of a batch gets the cores the others leave).
        concurrent = threaded ? std::min(runningTasks_, running_.load() + 1 + pendingCount_) : 1;
    }
    if (!job)
        return true;
    job->ProgressInterval = static_cast<int64_t>(progressIntervalMs_.load()) * 1000;
    ApplyCodecThreads(job, concurrent);
    job->EngineStarted.store(true);
    const int nowRunning = ++running_;
    int peak = peakRunning_.load();
    while (nowRunning > peak && !peakRunning_.compare_exchange_weak(peak, nowRunning)) {
    }
    try {
        const TThreadPriority priority =
            threaded ? EffectiveThreadPriority(threadPriority_.load(), this) : tpNormal;
        if (std::unique_ptr<TWorkerTask> remote = PrepareWorker(job, index, priority)) {
            TWorkerTask* worker = remote.get();
            job->SetRemote(std::move(remote));
            if (!threaded)
                run.unlock(); // as below: the run takes as long as the task
            worker->Start(threaded);
            if (threaded && paused)
                worker->Pause();
        } else if (threaded) {
            if (TConvertThread* thread = job->Start(true, priority)) {
                if (paused)
                    job->Pause(); // a task started during a pause waits with the others
                thread->Resume();
            }
        } else {
            // The run takes as long as the task: other threads may stop or pause meanwhile.
            run.unlock();
            job->Start(false);
        }
    } catch (const std::exception& e) {
        Log(llError, e.what());
    }
    return true;
}

void TCustomFFEngine::ApplyCodecThreads(TFFmpeg* job, int concurrentTasks) const {
    const int cpus = AvailableCores();
    const int bound = CodecThreadBound(cpus, concurrentTasks);
    std::vector<TVideoStreamHint> hints = job->VideoHints;
    for (int i = 0; i < job->InputCount(); ++i)
        for (const TVideoStreamHint& hint : InputVideoHints(job->InputFormatContext(i)))
            hints.push_back(hint);
    const int videoThreads = TaskVideoThreads(bound, hints);
    // Says what a scheduler's CPU grant turned into, for whoever sizes the tasks of a cluster.
    Log(llInfo, StrFormat("codec threads: cpus=%d tasks=%d video=%d audio=1 encoder_threads=%d",
                          cpus, concurrentTasks, videoThreads, bound >= 2 ? 1 : 0));
    job->SetCodecThreads(AVMEDIA_TYPE_VIDEO, videoThreads);
    job->SetCodecThreads(AVMEDIA_TYPE_AUDIO, 1);
    job->SetCodecThreads(AVMEDIA_TYPE_SUBTITLE, 1);
    // With a core to spare the encoders get threads of their own, so that decoding, scaling and
    // the other stream's encoding overlap them instead of waiting for them.
    job->SetEncoderThreads(bound >= 2);
}

void TCustomFFEngine::Stop(bool wait) {
    std::vector<TFFmpeg*> jobs;
    TEnginePin pin(*this);
    {
        std::lock_guard run(runMutex_);
        std::lock_guard lk(stateMutex_);
        // Without a batch there is nothing to end; stopping idle tasks would leave them unable
        // to start later.
        if (!working_)
            return;
        pendingCount_ = 0;
        paused_ = false;
        jobs = tasks_.Items();
    }
    StopJobs(jobs, wait);
}

void TCustomFFEngine::Pause() {
    TEnginePin pin(*this);
    std::lock_guard run(runMutex_);
    std::vector<TFFmpeg*> jobs;
    {
        std::lock_guard lk(stateMutex_);
        if (!threadMode_ || !working_)
            return;
        paused_ = true;
        jobs = tasks_.Items();
    }
    PauseJobs(jobs);
}

void TCustomFFEngine::Resume() {
    TEnginePin pin(*this);
    std::lock_guard run(runMutex_);
    std::vector<TFFmpeg*> jobs;
    {
        std::lock_guard lk(stateMutex_);
        if (!threadMode_)
            return;
        paused_ = false;
        jobs = tasks_.Items();
    }
    ResumeJobs(jobs);
}

bool TCustomFFEngine::LoadLibraries(const std::string& folder) {
    std::string error;
    if (LoadLibrarySet(kEngineLibraries, folder, error))
        return true;
    std::lock_guard lk(stateMutex_);
    lastError_ = error;
    return false;
}

bool TCustomFFEngine::LibrariesLoaded() const {
    return FFLoader().AreLibsLoaded(kEngineLibraries);
}

AVFormatContext* TCustomFFEngine::InputFormatContext(int taskIndex, int inputIndex) const {
    TFFmpeg* job = Task(taskIndex);
    return job ? job->InputFormatContext(inputIndex) : nullptr;
}
