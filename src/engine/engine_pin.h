#pragma once

// Internal to the engine: marks the sections of the component that hold job pointers. Retired
// jobs (taken off the list by ClearTasks) are freed only when no section of any thread is open,
// by a thread that is not inside one itself and not inside a job's callback.

#include "ff_engine.h"
#include "main_thread_dispatcher.h"

namespace engine_detail {

// Sections this thread is inside (of any component), and job callbacks it is inside.
inline thread_local int tlsPins = 0;
inline thread_local int tlsCallbackDepth = 0;

// The dispatcher when this thread is its main thread, else null.
inline IMainThreadDispatcher* DispatcherOnThisThread() {
    IMainThreadDispatcher* d = MainThreadDispatcher();
    return d != nullptr && d->IsMainThread() ? d : nullptr;
}

} // namespace engine_detail

class TEnginePin {
public:
    // `callback`: the section is a job's callback into the component (a worker's thread).
    explicit TEnginePin(TCustomFFEngine& engine, bool callback = false)
        : engine_(engine), callback_(callback) {
        if (callback_)
            ++engine_detail::tlsCallbackDepth;
        ++engine_detail::tlsPins;
        std::lock_guard lk(engine_.stateMutex_);
        ++engine_.pins_;
    }
    ~TEnginePin() {
        bool last = false;
        {
            std::lock_guard lk(engine_.stateMutex_);
            last = --engine_.pins_ == 0;
        }
        --engine_detail::tlsPins;
        if (last) {
            engine_.stateChanged_.notify_all();
            if (IMainThreadDispatcher* d = MainThreadDispatcher())
                d->Wake(); // a main thread may be waiting to free retired jobs
        }
        if (callback_) {
            // A worker never frees jobs: the one it would wait for may be waiting for it.
            --engine_detail::tlsCallbackDepth;
            return;
        }
        engine_.ReapRetired();
    }
    TEnginePin(const TEnginePin&) = delete;
    TEnginePin& operator=(const TEnginePin&) = delete;

private:
    TCustomFFEngine& engine_;
    bool callback_;
};
