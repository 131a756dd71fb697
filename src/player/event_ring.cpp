/*
 * Push merges or advances write_, Pop advances read_, all under one mutex; notEmpty_ is set by
 * each Push and reset when Pop empties the ring or Clear runs.
 */
#include "event_ring.h"

void TEventRing::Push(const TRingEvent& event) {
    std::lock_guard lk(mutex_);
    // write_ is the newest claimed slot; read_ the last popped one: equal means empty.
    if (read_ != write_ && slots_[write_].kind == event.kind) {
        slots_[write_] = event;
    } else {
        write_ = (write_ + 1) % kSlots;
        // Full: the oldest event is overwritten, so at most kSlots - 1 events are held.
        if (write_ == read_)
            read_ = (read_ + 1) % kSlots;
        slots_[write_] = event;
    }
    notEmpty_.Set();
}

TRingEvent TEventRing::Pop() {
    std::lock_guard lk(mutex_);
    if (read_ == write_)
        return {};
    read_ = (read_ + 1) % kSlots;
    TRingEvent event = slots_[read_];
    if (read_ == write_)
        notEmpty_.Reset();
    return event;
}

void TEventRing::Clear() {
    std::lock_guard lk(mutex_);
    read_ = write_ = 0;
    notEmpty_.Reset();
}
