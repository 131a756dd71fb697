#pragma once

// The play thread's event queue: the pipeline's threads and the operations push, the play thread
// waits. It belongs to the player, so that it outlives a pipeline that Stop closes itself.

#include <condition_variable>
#include <deque>
#include <mutex>

enum TPlayEventType : int {
    peResize = 16,
    peExpose = 17,
    peAllocate = 24,
    peRefresh = 25,
    peQuit = 26,
    peReopen = 27,
};

class TPlayEvents {
public:
    void Push(int type);
    int Wait();
    void Clear();

private:
    std::mutex mutex_;
    std::condition_variable cond_;
    std::deque<int> events_; // guarded by mutex_
};
