#include "encoder_thread.h"

TEncoderThread::TEncoderThread(AVCodecContext* enc, size_t depth)
    : enc_(enc), depth_(depth < 1 ? 1 : depth), received_(avp::MakePacket()) {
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
    resultCv_.wait(lk, [this] { return error_ < 0 || frames_.size() < depth_; });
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
    lk.unlock();
    workCv_.notify_one();
    return 0;
}

int TEncoderThread::Receive(AVPacket* pkt, bool wait) {
    std::unique_lock lk(mutex_);
    if (wait)
        resultCv_.wait(lk, [this] { return !packets_.empty() || drained_ || error_ < 0; });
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
        {
            std::unique_lock lk(mutex_);
            workCv_.wait(lk, [this] { return quit_ || (!frames_.empty() && error_ == 0); });
            if (quit_)
                return;
            frame = std::move(frames_.front());
            frames_.pop_front();
            busy_ = true;
        }
        // Room in the queue: the run thread may go on while this picture is encoded.
        resultCv_.notify_all();
        const bool end = frame == nullptr;
        const int ret = Encode(frame.get());
        {
            std::lock_guard lk(mutex_);
            busy_ = false;
            if (frame) {
                av_frame_unref(frame.get());
                spareFrames_.push_back(std::move(frame));
            }
            if (ret < 0)
                error_ = ret;
            else if (end)
                drained_ = true;
        }
        resultCv_.notify_all();
        if (ret < 0 || end)
            return;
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
            {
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
            }
            resultCv_.notify_all();
        }
        if (sent != AVERROR(EAGAIN))
            return 0;
    }
}
