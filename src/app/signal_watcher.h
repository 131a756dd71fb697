#pragma once

#include <atomic>
#include <csignal>
#include <thread>

// SIGINT and SIGTERM for the command-line verbs. Signals are taken by a thread that waits for
// them (sigwait), never by a handler: stopping a run is far from async-signal-safe, so that thread
// only raises a flag and wakes the main thread's dispatcher, and the main thread does the stopping.
// Construct it before any other thread exists, so that every later thread inherits the mask.
class TSignalWatcher {
public:
    TSignalWatcher();
    ~TSignalWatcher();
    TSignalWatcher(const TSignalWatcher&) = delete;
    TSignalWatcher& operator=(const TSignalWatcher&) = delete;

    bool Signalled() const { return signalled_.load(); }

private:
    void Watch();

    sigset_t set_;
    std::atomic<bool> quit_{false};
    std::atomic<bool> signalled_{false};
    std::thread thread_;
};
