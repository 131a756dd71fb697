// The jobs' callbacks turned into the component's events.

#include "bgr_bitmap.h"
#include "engine_pin.h"
#include "ff_engine.h"
#include "ff_logger.h"
#include "main_thread_dispatcher.h"
#include "str_format.h"

#include <chrono>
#include <vector>

namespace {

// Runs a handler; an exception it raises is logged here and never reaches the job's thread.
template <typename Call>
void RunHandler(const TFFBaseComponent* sender, const char* eventName, Call&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        LogComponentFmt(sender, llError, "Error occurs %s: %s", eventName, e.what());
    }
}

} // namespace

void TCustomFFEngine::TaskProgress(TCustomFFmpeg* job, const TJobProgress& values) {
    if (!OnProgress)
        return;
    TEnginePin pin(*this, true);
    std::lock_guard pl(progressLock_);
    int index = -1;
    {
        std::lock_guard lk(stateMutex_);
        if (destroying_)
            return;
        index = tasks_.IndexOf(job);
    }
    progressInfo_.TaskIndex = index;
    progressInfo_.FileIndex = values.FileIndex;
    progressInfo_.FrameNumber = values.FrameNumber;
    progressInfo_.FPS = values.FPS;
    progressInfo_.Quality = values.Quality;
    progressInfo_.BitRate = values.BitRate;
    progressInfo_.TotalSize = values.TotalSize;
    progressInfo_.CurrentDuration = values.CurrentDuration;
    progressInfo_.TotalDuration = values.TotalDuration;
    auto call = [this] {
        RunHandler(this, "OnProgress", [this] { OnProgress(this, &progressInfo_); });
    };
    // Handed to the main thread as a blocking call: the record stays valid (and the next report
    // of any task waits on the progress lock) until the handler has run.
    if (triggerEventInMainThread_.load())
        RunInMainThread(call);
    else
        call();
}

void TCustomFFEngine::TaskTerminate(TCustomFFmpeg* job) {
    TEnginePin pin(*this, true);
    bool startNext = false;
    // Without threads the handlers run on this thread once the terminate lock is released: a
    // handler may call back into the engine (ClearTasks from the final event), which takes the
    // run lock, and the run lock must never be waited for while the terminate lock is held.
    std::vector<TTerminateInfo> deliverAfter;
    {
        std::lock_guard tl(terminateLock_);
        int index = -1;
        bool threaded = false;
        bool final = false;
        bool deliver = false;
        {
            std::lock_guard lk(stateMutex_);
            index = tasks_.IndexOf(job);
            if (index < 0)
                return; // not one of this batch's tasks (the component is going away)
            ++finishedCount_;
            threaded = threadMode_;
            final = !allDone_ && pendingCount_ < 1 && finishedCount_ >= tasks_.Count();
            startNext = !final && pendingCount_ >= 1 && threadMode_;
            deliver = !destroying_;
        }
        if (static_cast<TFFmpeg*>(job)->EngineStarted.exchange(false))
            --running_;
        auto notify = [&](const TTerminateInfo& info) {
            if (!threaded) {
                deliverAfter.push_back(info);
                return;
            }
            // With threads the notices are queued in the order the tasks ended, which this lock
            // keeps.
            terminateInfo_ = info;
            DeliverTerminate(terminateInfo_, true);
        };
        if (deliver && OnTerminate) {
            const auto* task = static_cast<TFFmpeg*>(job);
            notify(TTerminateInfo{index, task->TaskFinished(), task->TaskExceptionRaised(),
                                  task->TaskExceptionMessage()});
        }
        if (final) {
            {
                std::lock_guard lk(stateMutex_);
                allDone_ = true;
            }
            stateChanged_.notify_all();
            if (deliver && OnTerminate)
                notify(TTerminateInfo{-1, true, false, ""});
        }
    }
    for (const TTerminateInfo& info : deliverAfter) {
        terminateInfo_ = info;
        DeliverTerminate(terminateInfo_, false);
    }
    // Outside the terminate lock: starting a task takes the run lock, which the caller of
    // StartTask holds while it may end up here (a task that fails at its start).
    if (startNext)
        StartNextTask();
}

void TCustomFFEngine::DeliverTerminate(const TTerminateInfo& info, bool threaded) {
    if (!threaded) {
        RunHandler(this, "OnTerminate", [this, &info] { OnTerminate(this, info); });
        return;
    }
    // TDoTerminateThread: a short-lived thread per notice that calls the handler with a copy of
    // the record. It waits for the one before it, so handlers run in the order the tasks ended
    // and the final event comes last.
    std::lock_guard lk(terminateThreadsMutex_);
    JoinEndedTerminateThreads(false);
    std::promise<void> done;
    std::shared_future<void> doneFuture = done.get_future().share();
    std::shared_future<void> previous = lastTerminateDone_;
    lastTerminateDone_ = doneFuture;
    std::thread thread([this, info, previous, done = std::move(done)]() mutable {
        if (previous.valid())
            previous.wait();
        RunHandler(this, "OnTerminate", [this, &info] { OnTerminate(this, info); });
        done.set_value();
        if (IMainThreadDispatcher* d = MainThreadDispatcher())
            d->Wake(); // a destructor may be waiting for the last notice
    });
    terminateThreads_.push_back(TDoTerminateThread{std::move(thread), doneFuture});
}

// Joins the termination threads that have delivered (all of them with `all`). Called with
// terminateThreadsMutex_ held, except with `all`.
void TCustomFFEngine::JoinEndedTerminateThreads(bool all) {
    const auto self = std::this_thread::get_id();
    for (auto it = terminateThreads_.begin(); it != terminateThreads_.end();) {
        const bool ended =
            all || it->Done.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        if (ended && it->Thread.get_id() != self) {
            if (it->Thread.joinable())
                it->Thread.join();
            it = terminateThreads_.erase(it);
        } else {
            ++it;
        }
    }
}

void TCustomFFEngine::WaitForTerminateThreads() {
    std::shared_future<void> last;
    {
        std::lock_guard lk(terminateThreadsMutex_);
        last = lastTerminateDone_;
    }
    if (last.valid()) {
        // Handlers may hand calls to the main thread: keep running them while waiting there.
        if (IMainThreadDispatcher* d = engine_detail::DispatcherOnThisThread())
            while (last.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                d->WaitAndProcess(std::chrono::milliseconds(20));
        else
            last.wait();
    }
    std::lock_guard lk(terminateThreadsMutex_);
    JoinEndedTerminateThreads(true);
}

void TCustomFFEngine::TaskCustomHook(TCustomFFmpeg* job, TBitmap* bitmap, int frameNumber,
                                     int64_t pts, bool& update, bool& stopHook) {
    if (!OnCustomHook)
        return;
    TEnginePin pin(*this, true);
    std::lock_guard hl(hookLock_);
    {
        std::lock_guard lk(stateMutex_);
        hookInfo_.TaskIndex = tasks_.IndexOf(job);
    }
    hookInfo_.Bitmap = bitmap;
    hookInfo_.FrameNumber = frameNumber;
    hookInfo_.PTS = pts;
    hookInfo_.Update = update;
    hookInfo_.StopHook = stopHook;
    // Always in the job's thread: the picture waits for the handler, and parallel jobs' handlers
    // are serialised by the hook lock.
    try {
        // The canvas is locked while the handler may draw on it.
        std::unique_lock<TBitmap> canvas;
        if (bitmap)
            canvas = std::unique_lock<TBitmap>(*bitmap);
        OnCustomHook(this, &hookInfo_);
    } catch (const std::exception& e) {
        LogComponentFmt(this, llError, "Error occurs OnCustomHook: %s", e.what());
        hookInfo_.Update = false;
    }
    update = hookInfo_.Update;
    stopHook = hookInfo_.StopHook;
}

void TCustomFFEngine::TaskPreviewBitmap(TCustomFFmpeg* job, TBitmap* bitmap, int frameNumber,
                                        int64_t pts) {
    if (!OnPreviewBitmap)
        return;
    TEnginePin pin(*this, true);
    std::lock_guard pl(previewLock_);
    {
        std::lock_guard lk(stateMutex_);
        if (destroying_)
            return;
        previewInfo_.TaskIndex = tasks_.IndexOf(job);
    }
    previewInfo_.Bitmap = bitmap;
    previewInfo_.FrameNumber = frameNumber;
    previewInfo_.PTS = pts;
    auto call = [this] {
        RunHandler(this, "OnPreviewBitmap", [this] { OnPreviewBitmap(this, previewInfo_); });
    };
    if (triggerEventInMainThread_.load())
        RunInMainThread(call);
    else
        call();
}
