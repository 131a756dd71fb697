#pragma once

// An encoder driven from a thread of its own. The run thread decodes, scales and feeds the other
// streams while the previous frames are still being encoded: the work overlaps instead of taking
// turns on one core. Frames go in as references (their buffers are shared, never copied), a few
// at a time; the encoded packets come back in order and are muxed by the run thread, so the
// output file is only ever touched by one thread.

#include "av_ptr.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class TEncoderThread {
public:
    // Takes over the use of `enc` (an open encoder) until destruction; at most `depth` frames wait
    // for it.
    TEncoderThread(AVCodecContext* enc, size_t depth);
    // Ends the thread without encoding what is still queued.
    ~TEncoderThread();
    TEncoderThread(const TEncoderThread&) = delete;
    TEncoderThread& operator=(const TEncoderThread&) = delete;

    // Queues a reference to `frame`; null ends the stream (the encoder is drained). Waits while
    // the queue is full. 0, or the encoder's error code once it has failed.
    int Send(const AVFrame* frame);
    // Moves the next encoded packet into `pkt`. 1 when one was given; 0 when none is ready yet
    // or, after the end was sent, none will come any more; the error code once the encoder has
    // failed. With `wait` it waits for a packet, the end or a failure instead of returning 0
    // while the encoder still works.
    int Receive(AVPacket* pkt, bool wait);

private:
    void Body();
    // Encoding of one queued frame (null: the end); the library's error code, else 0.
    int Encode(AVFrame* frame);

    AVCodecContext* enc_;
    const size_t depth_;
    const size_t halfDepth_;
    std::mutex mutex_;
    std::condition_variable workCv_;   // the thread waits here for frames
    std::condition_variable roomCv_;   // the run thread waits here for room in the queue
    std::condition_variable packetCv_; // and here, at the end, for the last packets
    std::deque<avp::FramePtr> frames_; // queued frames; a null entry is the end
    std::vector<avp::FramePtr> spareFrames_;
    std::deque<avp::PacketPtr> packets_;
    std::vector<avp::PacketPtr> sparePackets_;
    bool drained_ = false; // the end was encoded: no packet will follow
    bool quit_ = false;
    int error_ = 0;
    avp::PacketPtr received_; // the thread's own packet (thread only)
    std::thread thread_;
};
