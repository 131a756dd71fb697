#pragma once

#include <chrono>
#include <functional>

// Hands calls to the program's main (user-interface) thread. The Qt program implements it on its
// event loop; the command-line program and the tests use a queue that the waiting main thread
// pumps (platform/queue_dispatcher.h). Lower layers only see this interface.
class IMainThreadDispatcher {
public:
    virtual ~IMainThreadDispatcher() = default;

    // True on the thread that owns the dispatcher.
    virtual bool IsMainThread() const = 0;

    // Runs `call` on the main thread and returns after it ran. Called on the main thread it runs
    // at once. Exceptions thrown by `call` are swallowed there: they never cross threads.
    virtual void RunSync(const std::function<void()>& call) = 0;

    // Runs the calls handed over so far (and, on a GUI, pending window messages). Main thread only.
    virtual void ProcessPending() = 0;

    // Waits at most `timeout` for a hand-over to arrive (or for Wake), then runs what is pending.
    // Main thread only. Waiting callers use it instead of sleeping so that hand-overs never stall.
    virtual void WaitAndProcess(std::chrono::milliseconds timeout) = 0;

    // Ends a WaitAndProcess early; any thread.
    virtual void Wake() = 0;
};

// The process-wide dispatcher, or nullptr when none is installed (then "main-thread" calls run
// directly on the calling thread). Install it once at start-up, before any worker starts.
IMainThreadDispatcher* MainThreadDispatcher();
void SetMainThreadDispatcher(IMainThreadDispatcher* dispatcher);

// Runs `call` on the main thread through the installed dispatcher, or directly when none is
// installed or the caller already is the main thread.
void RunInMainThread(const std::function<void()>& call);
