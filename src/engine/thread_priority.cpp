/*
 * Decides whether worker threads may take the nice value of each priority, and picks the priority
 * a worker starts with. Priorities whose nice value is zero or more are allowed outright. A
 * negative one is tried once on a throwaway thread, and the answer is cached per priority in
 * gAllowed. EffectiveThreadPriority falls back to tpNormal and logs only the first refusal. The
 * test hook swaps the trial and clears both caches.
 */
#include "thread_priority.h"

#include "ff_logger.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace {

constexpr int kPriorityCount = tpTimeCritical + 1;

// -1 unknown, 0 refused, 1 allowed; per priority.
std::atomic<int> gAllowed[kPriorityCount] = {-1, -1, -1, -1, -1, -1, -1};
std::atomic<bool> gRefusalLogged{false};
std::atomic<bool (*)(int)> gTrial{nullptr};

// On Linux, setpriority with PRIO_PROCESS and a thread id from SYS_gettid changes just that
// thread. The thread then ends, and the new value goes with it.
bool TryNiceOnFreshThread(int nice) {
    bool ok = false;
    // A thread of its own, so that no thread of the program keeps a changed priority (a lowered
    // one could not be raised back).
    std::thread probe([&ok, nice] {
        const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
        errno = 0;
        ok = ::setpriority(PRIO_PROCESS, tid, nice) == 0;
    });
    probe.join();
    return ok;
}

} // namespace

const char* ThreadPriorityName(TThreadPriority priority) {
    switch (priority) {
    case tpIdle:
        return "tpIdle";
    case tpLowest:
        return "tpLowest";
    case tpLower:
        return "tpLower";
    case tpNormal:
        return "tpNormal";
    case tpHigher:
        return "tpHigher";
    case tpHighest:
        return "tpHighest";
    case tpTimeCritical:
        return "tpTimeCritical";
    }
    // Values outside the enumeration get the name of the normal priority.
    return "tpNormal";
}

bool ThreadPriorityAllowed(TThreadPriority priority) {
    if (priority < tpIdle || priority > tpTimeCritical)
        return false;
    if (ThreadPriorityNice(priority) >= 0)
        return true; // lowering (or staying) is always allowed
    int known = gAllowed[priority].load();
    if (known < 0) {
        bool (*trial)(int) = gTrial.load();
        const int nice = ThreadPriorityNice(priority);
        known = (trial ? trial(nice) : TryNiceOnFreshThread(nice)) ? 1 : 0;
        gAllowed[priority].store(known);
    }
    return known == 1;
}

TThreadPriority EffectiveThreadPriority(TThreadPriority requested, const TFFBaseComponent* sender) {
    if (requested < tpIdle || requested > tpTimeCritical)
        return tpNormal;
    if (ThreadPriorityAllowed(requested))
        return requested;
    // exchange returns the old flag, so only the first caller to set it logs.
    if (!gRefusalLogged.exchange(true))
        LogComponentFmt(sender, llInfo,
                        "Thread priority %s (nice %d) is not permitted for this process; worker "
                        "threads run at normal priority",
                        ThreadPriorityName(requested), ThreadPriorityNice(requested));
    return tpNormal;
}

void SetThreadPriorityTrialForTest(bool (*trial)(int nice)) {
    gTrial.store(trial);
    for (auto& known : gAllowed)
        known.store(-1);
    gRefusalLogged.store(false);
}
