#include "qt_dispatcher.h"

#include <QCoreApplication>
#include <QThread>

TQtDispatcher::TQtDispatcher() = default;

TQtDispatcher::~TQtDispatcher() {
    std::lock_guard lk(mutex_);
    for (Item* item : queue_)
        item->done = true;
    queue_.clear();
    finished_.notify_all();
}

bool TQtDispatcher::IsMainThread() const {
    return QThread::currentThread() == thread();
}

void TQtDispatcher::RunSync(const std::function<void()>& call) {
    if (IsMainThread()) {
        try {
            call();
        } catch (...) {
        }
        return;
    }
    Item item{&call};
    std::unique_lock lk(mutex_);
    queue_.push_back(&item);
    queued_.notify_all();
    // The event loop learns of the call through a queued invocation; a GUI thread waiting in
    // WaitAndProcess learns of it through the condition.
    QMetaObject::invokeMethod(
        this, [this] { RunQueued(); }, Qt::QueuedConnection);
    finished_.wait(lk, [&] { return item.done; });
}

void TQtDispatcher::RunQueued() {
    std::unique_lock lk(mutex_);
    while (!queue_.empty()) {
        Item* item = queue_.front();
        queue_.pop_front();
        lk.unlock();
        try {
            (*item->call)();
        } catch (...) {
            // Exceptions stay on the GUI thread: the waiting worker only learns that it ran.
        }
        lk.lock();
        item->done = true;
        finished_.notify_all();
    }
}

void TQtDispatcher::ProcessPending() {
    RunQueued();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    RunQueued();
}

void TQtDispatcher::WaitAndProcess(std::chrono::milliseconds timeout) {
    ProcessPending();
    {
        std::unique_lock lk(mutex_);
        queued_.wait_for(lk, timeout, [&] { return !queue_.empty() || woken_; });
        woken_ = false;
    }
    ProcessPending();
}

void TQtDispatcher::Wake() {
    std::lock_guard lk(mutex_);
    woken_ = true;
    queued_.notify_all();
}
