/*
 * Blocks SIGINT, SIGTERM and SIGUSR1 in the constructing thread and lets one thread take them with
 * sigwait. The destructor sets quit_ and sends SIGUSR1 to end that wait.
 */
#include "signal_watcher.h"

#include "main_thread_dispatcher.h"

#include <pthread.h>

TSignalWatcher::TSignalWatcher() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    sigaddset(&set_, SIGUSR1); // our own "quit" for the watcher
    pthread_sigmask(SIG_BLOCK, &set_, nullptr);
    thread_ = std::thread([this] { Watch(); });
}

TSignalWatcher::~TSignalWatcher() {
    quit_ = true;
    // SIGUSR1 is in the waited set, so this wakes sigwait, which then sees quit_ and returns.
    pthread_kill(thread_.native_handle(), SIGUSR1);
    thread_.join();
}

void TSignalWatcher::Watch() {
    for (;;) {
        int sig = 0;
        if (sigwait(&set_, &sig) != 0)
            continue;
        if (quit_)
            return;
        if (sig == SIGINT || sig == SIGTERM) {
            signalled_ = true;
            if (IMainThreadDispatcher* d = MainThreadDispatcher())
                d->Wake();
        }
    }
}
