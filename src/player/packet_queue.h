#pragma once

// A bounded-by-the-reader queue of demuxed packets for one decoder, with the flush marker that a
// seek puts in and an abort that wakes every wait. The read thread puts; one decoder gets.

#include "av_ptr.h"

#include <condition_variable>
#include <deque>
#include <mutex>

struct TQueuedPacket {
    avp::PacketPtr packet; // null for the flush marker
    bool flush = false;
};

class TPacketQueue {
public:
    // Per-packet bookkeeping counted on top of the payload, so that many empty packets still add
    // up.
    static constexpr int kNodeOverhead = 72;

    // Clears the abort flag and the contents, then puts the flush marker.
    void Init();
    // Takes a new reference to the packet's data. -1 when it cannot be referenced.
    int Put(const AVPacket* packet);
    int PutFlush();
    // An empty packet (no data, size 0) for `streamIndex`: the decoder's end of stream.
    int PutEmpty(int streamIndex);
    // 1 with a packet, 0 when empty and not blocking, -1 when aborted.
    int Get(TQueuedPacket& out, bool block);
    void Abort();
    bool Aborted() const;
    void Flush();
    // Flush and clear the abort flag.
    void End();

    int Count() const;
    int Size() const;

private:
    int PutItem(TQueuedPacket item);

    mutable std::mutex mutex_;
    std::condition_variable cond_;
    std::deque<TQueuedPacket> items_; // guarded by mutex_
    int size_ = 0;                    // guarded by mutex_
    bool abort_ = false;              // guarded by mutex_
};
