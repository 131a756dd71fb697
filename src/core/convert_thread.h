#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Priorities a caller may ask for a worker. On Linux only lowering is open to every user, so the
// higher ones are asked for and quietly stay normal when the system refuses.
enum TThreadPriority : int {
    tpIdle = 0,
    tpLowest,
    tpLower,
    tpNormal,
    tpHigher,
    tpHighest,
    tpTimeCritical,
};

// Nice value of a worker thread for each priority: 19 for tpIdle down to -20 for tpTimeCritical.
int ThreadPriorityNice(TThreadPriority priority);

// The worker thread of a threaded run. It is created suspended: the thread exists but does not
// enter the run until Resume() is called, so that the caller can record it before anything can
// happen on it (the termination notice may come very soon after). The job owns and joins it.
class TConvertThread {
public:
    TConvertThread(std::function<void()> body, TThreadPriority priority);
    ~TConvertThread(); // joins
    TConvertThread(const TConvertThread&) = delete;
    TConvertThread& operator=(const TConvertThread&) = delete;

    // Lets the thread enter its body; later calls do nothing.
    void Resume();
    bool Released() const { return released_.load(); }
    std::thread::id Id() const { return thread_.get_id(); }
    // Waits for the thread to end (not from the thread itself).
    void Join();

private:
    void Main(TThreadPriority priority);

    std::function<void()> body_;
    std::mutex mutex_; // guards release_
    std::condition_variable cv_;
    bool release_ = false;
    std::atomic<bool> released_{false};
    std::thread thread_;
};
