/*
 * A mutex-guarded deque of packets with a running byte total; each put wakes one waiting Get and
 * Abort wakes them all. Once aborted, every Get returns -1 even with packets left, until Init or
 * End clears the flag.
 */
#include "packet_queue.h"

void TPacketQueue::Init() {
    {
        std::lock_guard lk(mutex_);
        items_.clear();
        size_ = 0;
        abort_ = false;
    }
    // The flush marker goes first, so the decoder starts by resetting itself.
    PutFlush();
}

int TPacketQueue::PutItem(TQueuedPacket item) {
    {
        std::lock_guard lk(mutex_);
        // A 1000-byte packet adds 1072; a flush marker, having no packet, adds 72.
        size_ += (item.packet ? item.packet->size : 0) + kNodeOverhead;
        items_.push_back(std::move(item));
    }
    cond_.notify_one();
    return 0;
}

int TPacketQueue::Put(const AVPacket* packet) {
    TQueuedPacket item;
    item.packet = avp::MakePacket();
    // On failure nothing is queued.
    if (!item.packet || av_packet_ref(item.packet.get(), packet) < 0)
        return -1;
    return PutItem(std::move(item));
}

int TPacketQueue::PutFlush() {
    TQueuedPacket item;
    item.flush = true;
    return PutItem(std::move(item));
}

int TPacketQueue::PutEmpty(int streamIndex) {
    TQueuedPacket item;
    item.packet = avp::MakePacket();
    if (!item.packet)
        return -1;
    item.packet->stream_index = streamIndex;
    return PutItem(std::move(item));
}

int TPacketQueue::Get(TQueuedPacket& out, bool block) {
    std::unique_lock lk(mutex_);
    for (;;) {
        if (abort_)
            return -1;
        if (!items_.empty()) {
            out = std::move(items_.front());
            items_.pop_front();
            size_ -= (out.packet ? out.packet->size : 0) + kNodeOverhead;
            return 1;
        }
        if (!block)
            return 0;
        // Woken without a predicate; the loop rechecks abort_ and items_, which also covers
        // spurious wakes.
        cond_.wait(lk);
    }
}

void TPacketQueue::Abort() {
    {
        std::lock_guard lk(mutex_);
        abort_ = true;
    }
    cond_.notify_all();
}

bool TPacketQueue::Aborted() const {
    std::lock_guard lk(mutex_);
    return abort_;
}

void TPacketQueue::Flush() {
    std::lock_guard lk(mutex_);
    items_.clear();
    size_ = 0;
}

void TPacketQueue::End() {
    std::lock_guard lk(mutex_);
    items_.clear();
    size_ = 0;
    abort_ = false;
}

int TPacketQueue::Count() const {
    std::lock_guard lk(mutex_);
    return static_cast<int>(items_.size());
}

int TPacketQueue::Size() const {
    std::lock_guard lk(mutex_);
    return size_;
}
