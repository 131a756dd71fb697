#include "encoder_thread.h"

#include <algorithm>

// Either side sleeps until the queue is half full (the encoder) or half empty (the run thread)
// rather than being woken for every frame: a wake-up costs two context switches, as much as
// encoding a small audio frame.
TEncoderThread::TEncoderThread(AVCodecContext* enc, size_t depth)
    : enc_(enc), depth_(depth < 1 ? 1 : depth), halfDepth_(depth_ / 2),
      received_(avp::MakePacket()) {
    if (!received_)
        error_ = AVERROR(ENOMEM);
    thread_ = std::thread([this] { Body(); });
}

TEncoderThread::~TEncoderThread() {
    {
        std::lock_guard lk(mutex_);
        quit_ = true;
    }
    workCv_.notify_all();
    thread_.join();
}

int TEncoderThread::Send(const AVFrame* frame) {
    std::unique_lock lk(mutex_);
    if (frames_.size() >= depth_)
        roomCv_.wait(lk, [this] { return error_ < 0 || frames_.size() <= halfDepth_; });
    if (error_ < 0)
        return error_;
    avp::FramePtr entry;
    if (frame != nullptr) {
        if (!spareFrames_.empty()) {
            entry = std::move(spareFrames_.back());
            spareFrames_.pop_back();
        } else {
            entry = avp::MakeFrame();
            if (!entry)
                return AVERROR(ENOMEM);
        }
        const int ret = av_frame_ref(entry.get(), frame);
        if (ret < 0) {
            spareFrames_.push_back(std::move(entry));
            return ret;
        }
    }
    frames_.push_back(std::move(entry));
    // The end is never left waiting; other frames wake the encoder once half the queue is full
    // (a waiting encoder has an empty queue).
    const bool wake = frame == nullptr || frames_.size() >= std::max<size_t>(halfDepth_, 1);
    lk.unlock();
    if (wake)
        workCv_.notify_one();
    return 0;
}

int TEncoderThread::Receive(AVPacket* pkt, bool wait) {
    std::unique_lock lk(mutex_);
    if (wait)
        packetCv_.wait(lk, [this] { return !packets_.empty() || drained_ || error_ < 0; });
    if (!packets_.empty()) {
        avp::PacketPtr entry = std::move(packets_.front());
        packets_.pop_front();
        av_packet_move_ref(pkt, entry.get());
        sparePackets_.push_back(std::move(entry));
        return 1;
    }
    return error_ < 0 ? error_ : 0;
}

void TEncoderThread::Body() {
    for (;;) {
        avp::FramePtr frame;
        bool room = false;
        {
            std::unique_lock lk(mutex_);
            workCv_.wait(lk, [this] { return quit_ || (!frames_.empty() && error_ == 0); });
            if (quit_)
                return;
            frame = std::move(frames_.front());
            frames_.pop_front();
            room = frames_.size() == halfDepth_;
        }
        if (room)
            roomCv_.notify_one();
        const bool end = frame == nullptr;
        const int ret = Encode(frame.get());
        {
            std::lock_guard lk(mutex_);
            if (frame) {
                av_frame_unref(frame.get());
                spareFrames_.push_back(std::move(frame));
            }
            if (ret < 0)
                error_ = ret;
            else if (end)
                drained_ = true;
        }
        if (ret < 0 || end) {
            roomCv_.notify_all();
            packetCv_.notify_all();
            return;
        }
    }
}

int TEncoderThread::Encode(AVFrame* frame) {
    if (error_ < 0)
        return error_; // the packet could not be allocated
    AVPacket* pkt = received_.get();
    for (;;) {
        const int sent = avcodec_send_frame(enc_, frame);
        if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_EOF)
            return sent;
        for (;;) {
            const int ret = avcodec_receive_packet(enc_, pkt);
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
                break;
            if (ret < 0)
                return ret;
            std::lock_guard lk(mutex_);
            avp::PacketPtr entry;
            if (!sparePackets_.empty()) {
                entry = std::move(sparePackets_.back());
                sparePackets_.pop_back();
            } else {
                entry = avp::MakePacket();
                if (!entry) {
                    av_packet_unref(pkt);
                    return AVERROR(ENOMEM);
                }
            }
            av_packet_move_ref(entry.get(), pkt);
            packets_.push_back(std::move(entry));
            // Only the end waits for packets; the run thread otherwise takes them as it passes.
        }
        if (sent != AVERROR(EAGAIN))
            return 0;
    }
}
