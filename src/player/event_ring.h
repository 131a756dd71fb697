#pragma once

// The ring of 10 notifications between the pipeline and the event thread. A new event of the same
// kind as the newest queued one replaces it, so a busy receiver gets only the latest position (or
// state); when the ring is full the oldest event is dropped.

#include "player_types.h"
#include "sync_event.h"

#include <cstdint>
#include <mutex>

enum TRingEventKind : int { rkNone = 0, rkPosition = 1, rkState = 2, rkQuit = 3 };

struct TRingEvent {
    int kind = rkNone;
    TPlayState state = psPlay;
    int64_t pts = 0;
};

class TEventRing {
public:
    static constexpr int kSlots = 10;

    TEventRing() : notEmpty_(false) {}

    void Push(const TRingEvent& event);
    // kind rkNone when the ring is empty.
    TRingEvent Pop();
    // Waits until an event is queued.
    void WaitNotEmpty() { notEmpty_.Wait(); }
    void Clear();

private:
    std::mutex mutex_;
    TRingEvent slots_[kSlots];
    int read_ = 0;  // guarded by mutex_
    int write_ = 0; // guarded by mutex_
    TSyncEvent notEmpty_;
};
