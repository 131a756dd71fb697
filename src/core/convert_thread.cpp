#include "convert_thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// Linux nice values are per thread, so each worker takes its own.
int ThreadPriorityNice(TThreadPriority priority) {
    switch (priority) {
    case tpIdle:
        return 19;
    case tpLowest:
        return 10;
    case tpLower:
        return 5;
    case tpNormal:
        return 0;
    case tpHigher:
        return -5;
    case tpHighest:
        return -10;
    case tpTimeCritical:
        return -20;
    }
    return 0;
}

TConvertThread::TConvertThread(std::function<void()> body, TThreadPriority priority)
    : body_(std::move(body)) {
    thread_ = std::thread([this, priority] { Main(priority); });
}

TConvertThread::~TConvertThread() {
    // A thread that was never released still has to end: release it into its body, which the
    // job arranges to end at once when nothing is to be done.
    Resume();
    Join();
}

void TConvertThread::Resume() {
    {
        std::lock_guard lk(mutex_);
        if (release_)
            return;
        release_ = true;
        released_ = true;
    }
    cv_.notify_all();
}

void TConvertThread::Join() {
    if (!thread_.joinable())
        return;
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach(); // freed from its own body: it ends right after returning
    else
        thread_.join();
}

void TConvertThread::Main(TThreadPriority priority) {
    if (priority != tpNormal) {
        // A refusal (raising without the right) leaves the normal priority: not an error.
        const pid_t tid = static_cast<pid_t>(::syscall(SYS_gettid));
        (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), ThreadPriorityNice(priority));
    }
    {
        std::unique_lock lk(mutex_);
        cv_.wait(lk, [this] { return release_; });
    }
    body_();
}
