#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// A manual-reset event: stays set until reset, and every waiter sees it.
class TSyncEvent {
public:
    explicit TSyncEvent(bool initiallySet) : set_(initiallySet) {}

    void Set() {
        {
            std::lock_guard lk(mutex_);
            set_ = true;
        }
        cv_.notify_all();
    }
    void Reset() {
        std::lock_guard lk(mutex_);
        set_ = false;
    }
    bool IsSet() const {
        std::lock_guard lk(mutex_);
        return set_;
    }
    void Wait() {
        std::unique_lock lk(mutex_);
        cv_.wait(lk, [this] { return set_; });
    }
    // True when the event was set within `timeout`.
    bool WaitFor(std::chrono::milliseconds timeout) {
        std::unique_lock lk(mutex_);
        return cv_.wait_for(lk, timeout, [this] { return set_; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool set_;
};
