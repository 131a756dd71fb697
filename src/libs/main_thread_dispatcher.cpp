/*
 * Holds the single process-wide dispatcher in an atomic pointer and routes calls through it, or
 * runs them directly when none is installed.
 */
#include "main_thread_dispatcher.h"

#include <atomic>

namespace {
std::atomic<IMainThreadDispatcher*> g_dispatcher{nullptr};
}

IMainThreadDispatcher* MainThreadDispatcher() {
    return g_dispatcher.load();
}

void SetMainThreadDispatcher(IMainThreadDispatcher* dispatcher) {
    g_dispatcher.store(dispatcher);
}

void RunInMainThread(const std::function<void()>& call) {
    IMainThreadDispatcher* d = g_dispatcher.load();
    // On the main thread the call runs at once, rather than being queued for a thread that is
    // itself busy making this call.
    if (d == nullptr || d->IsMainThread()) {
        call();
        return;
    }
    d->RunSync(call);
}
