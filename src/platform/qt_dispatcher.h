#pragma once

#include "main_thread_dispatcher.h"

#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

// Main-thread dispatcher of the GUI program: a worker's call is queued, the Qt event loop is told
// (a queued invocation on this object), and the worker blocks until the call has run. A GUI
// thread that waits for workers (WaitAndProcess) runs the queued calls and the pending window
// messages itself, so a stop that waits never deadlocks against a worker's hand-over and the
// window keeps painting meanwhile. Make it on the GUI thread after the QApplication.
class TQtDispatcher : public QObject, public IMainThreadDispatcher {
    Q_OBJECT
public:
    TQtDispatcher();
    // Releases every caller still waiting; their calls do not run any more.
    ~TQtDispatcher() override;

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
    // Runs the queued calls, one at a time (re-entrant: a call may open a modal box whose event
    // loop runs the calls queued after it).
    void RunQueued();

    std::mutex mutex_; // guards queue_, Item::done and woken_
    std::condition_variable queued_;
    std::condition_variable finished_;
    std::deque<Item*> queue_;
    bool woken_ = false;
};
