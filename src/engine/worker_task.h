#pragma once

// The engine's side of a task run in a worker process. It stands in for the job's own run: it
// starts the child with the task's records, turns the child's reports into the job's progress
// and log callbacks, and ends with the job's termination callback, once, as a run of the job
// would — from a thread of its own, or in the caller's thread for a run in single mode.
//
// A child that dies ends the task with an exception ("转换进程意外结束 (signal N)" or the exit
// status); one that reports no progress for the watchdog's time, not counting paused time, is
// killed and its task ends with "转换进程无响应". Either way its outputs' temporary files are
// removed: nothing is left under the final names.

#include "convert_thread.h"
#include "sync_event.h"
#include "worker_process.h"
#include "worker_protocol.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class TFFmpeg;

struct TWorkerSettings {
    std::string Program;
    int TimeoutSec = 120;    // watchdog: seconds without a progress report
    int64_t MemoryLimit = 0; // bytes of address space per child; 0: no cap
};

class TWorkerTask {
public:
    TWorkerTask(TFFmpeg& job, TWorkerAssignment assignment, TWorkerSettings settings);
    // Stops with waiting.
    ~TWorkerTask();
    TWorkerTask(const TWorkerTask&) = delete;
    TWorkerTask& operator=(const TWorkerTask&) = delete;

    // Threaded: returns at once, a reader thread runs the task. Else runs it to the end here.
    void Start(bool threaded);
    // As the job's: asks the child to end after its current packet; with `wait` returns when the
    // termination callback is over (keeping the main thread's hand-overs running meanwhile).
    void Stop(bool wait);
    void Pause();
    void Resume();

    bool Running() const { return running_.load(); }
    bool Paused() const { return paused_.load(); }
    bool Finished() const;
    bool ExceptionRaised() const;
    std::string ExceptionMessage() const;
    TWorkerStats Stats() const;
    // The child while it lives (tests), else -1.
    pid_t Pid() const { return pid_.load(); }

private:
    void Run();
    // Reads reports until the end line, until the child closes its end, or until the watchdog
    // fires; true when it fired.
    bool ReadReports(TWorkerProcess& process, bool& gotEnd);
    void Deliver(const TWorkerMessage& message, bool& gotEnd);
    void Send(TWorkerMessage::TKind kind);
    void CloseCommands();
    void RemoveTemporaryOutputs() const;
    int FinishProcess(const TWorkerProcess& process);
    void Release();
    void WaitDone();

    TFFmpeg& job_;
    const TWorkerAssignment assignment_;
    const TWorkerSettings settings_;
    std::unique_ptr<TConvertThread> thread_;
    std::thread reaper_; // lets a child go after its end line
    std::atomic<int> parts_{2};
    bool started_ = false; // set by Start, before anything else can see this object
    TSyncEvent done_{false};
    std::atomic<bool> running_{false};
    std::atomic<bool> paused_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<pid_t> pid_{-1};

    mutable std::mutex mutex_; // guards commandFd_, end_, lastProgress_
    int commandFd_ = -1;
    TWorkerEnd end_;
    std::chrono::steady_clock::time_point lastProgress_;
};
