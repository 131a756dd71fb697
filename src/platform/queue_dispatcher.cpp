/*
 * Runs calls on the constructing thread on behalf of other threads. A worker's RunSync queues a
 * pointer to an Item on its own stack and sleeps on finished_ until ProcessPending or
 * WaitAndProcess, on the main thread, has run the call and set done. One mutex guards the queue,
 * every done flag and woken_.
 */
#include "queue_dispatcher.h"

TQueueDispatcher::TQueueDispatcher() : mainThread_(std::this_thread::get_id()) {}

TQueueDispatcher::~TQueueDispatcher() {
    // Release any caller still waiting: its call will not run any more.
    std::lock_guard lk(mutex_);
    for (Item* item : queue_)
        item->done = true;
    queue_.clear();
    finished_.notify_all();
}

bool TQueueDispatcher::IsMainThread() const {
    return std::this_thread::get_id() == mainThread_;
}

void TQueueDispatcher::RunSync(const std::function<void()>& call) {
    if (IsMainThread()) {
        try {
            call();
        } catch (...) {
        }
        return;
    }
    // The Item lives on this stack frame, so the wait below must outlast its use: only done, set
    // by ProcessPending or the destructor, ends it.
    Item item{&call};
    std::unique_lock lk(mutex_);
    queue_.push_back(&item);
    queued_.notify_one();
    finished_.wait(lk, [&] { return item.done; });
}

void TQueueDispatcher::ProcessPending() {
    std::unique_lock lk(mutex_);
    while (!queue_.empty()) {
        Item* item = queue_.front();
        queue_.pop_front();
        // Unlocked while the call runs, so other workers can still queue theirs.
        lk.unlock();
        try {
            (*item->call)();
        } catch (...) {
            // Exceptions stay on this side: the waiting thread only learns that the call ran.
        }
        lk.lock();
        item->done = true;
        finished_.notify_all();
    }
}

void TQueueDispatcher::WaitAndProcess(std::chrono::milliseconds timeout) {
    {
        std::unique_lock lk(mutex_);
        queued_.wait_for(lk, timeout, [&] { return !queue_.empty() || woken_; });
        woken_ = false;
    }
    ProcessPending();
}

void TQueueDispatcher::Wake() {
    std::lock_guard lk(mutex_);
    woken_ = true;
    queued_.notify_all();
}
