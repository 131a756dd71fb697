#pragma once

#include "main_thread_dispatcher.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Main-thread dispatcher without an event loop: workers queue their call and block; the main
// thread runs queued calls whenever it waits (WaitAndProcess) or pumps (ProcessPending).
// The thread that constructs it is the main thread.
class TQueueDispatcher : public IMainThreadDispatcher {
public:
    TQueueDispatcher();
    ~TQueueDispatcher() override;

    bool IsMainThread() const override;
    void RunSync(const std::function<void()>& call) override;
    void ProcessPending() override;
    void WaitAndProcess(std::chrono::milliseconds timeout) override;
    void Wake() override;

private:
    struct Item {
        const std::function<void()>* call;
        bool done = false;
    };
    std::thread::id mainThread_;
    std::mutex mutex_; // guards queue_, Item::done and woken_
    std::condition_variable queued_;
    std::condition_variable finished_;
    std::deque<Item*> queue_;
    bool woken_ = false;
};
