/*
 * Decodes the first video frame of a file with libavformat and libavcodec and scales it with
 * libswscale into a small RGB picture. TThumbnailMaker runs these decodes on one worker thread:
 * Request appends to a mutex-guarded queue and wakes the worker, which takes jobs in order and
 * calls the done callback on its own thread with the job's key. CancelAll and the destructor empty
 * the queue, but a decode already under way still finishes and reports.
 */
#include "thumbnail_maker.h"

#include "av_ptr.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>

using namespace avp;

namespace {

// A first picture is normally in the first few dozen packets; a file that has none by then is
// shown with the plain picture rather than decoded to its end.
constexpr int kMaxPackets = 400;

bool DecodeFirstPicture(AVFormatContext* format, int stream, AVCodecContext* codec,
                        AVFrame* frame) {
    PacketPtr packet = MakePacket();
    // Packets of other streams count toward the limit too, since continue still advances n.
    for (int n = 0; n < kMaxPackets; ++n) {
        const int read = av_read_frame(format, packet.get());
        if (read < 0) {
            // At end of file or on a read error a null packet puts the decoder into draining, so a
            // picture it still holds can be received once before giving up.
            avcodec_send_packet(codec, nullptr); // drain what the decoder holds
        } else if (packet->stream_index != stream) {
            av_packet_unref(packet.get());
            continue;
        } else {
            avcodec_send_packet(codec, packet.get());
            av_packet_unref(packet.get());
        }
        // A decoder that needs more input is not an error here; the loop simply reads the next
        // packet.
        if (avcodec_receive_frame(codec, frame) == 0)
            return true;
        if (read < 0)
            return false;
    }
    return false;
}

} // namespace

TThumbnail MakeThumbnail(const std::string& file, int maxWidth, int maxHeight) {
    TThumbnail result;
    // Failed stays set through every early return and is cleared only once the scaled picture has
    // been written.
    result.Failed = true;
    result.SourceFile = file;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, file.c_str(), nullptr, nullptr) < 0)
        return result;
    InputFormatPtr format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return result;
    const AVCodec* decoder = nullptr;
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream < 0 || !decoder) {
        // With no decodable video, AudioOnly tells a sound-only file apart from one that has
        // neither.
        result.AudioOnly =
            av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
        return result;
    }
    CodecContextPtr codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), format->streams[stream]->codecpar) < 0)
        return result;
    codec->thread_count = 1; // a thumbnail must not take the cores from running conversions
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0)
        return result;
    FramePtr frame = MakeFrame();
    if (!DecodeFirstPicture(format.get(), stream, codec.get(), frame.get()) || frame->width <= 0 ||
        frame->height <= 0)
        return result;

    // Fit the box with the picture's display aspect.
    AVRational sar = frame->sample_aspect_ratio;
    // An unknown or invalid sample aspect is treated as square pixels.
    if (sar.num <= 0 || sar.den <= 0)
        sar = {1, 1};
    const double shown = static_cast<double>(frame->width) * sar.num / sar.den;
    // The smaller ratio fits both sides: a 720×576 frame with aspect 16:15 is 768 wide when shown,
    // and a 160×120 box gives scale 160/768, so the picture is 160×120.
    const double scale = std::min(maxWidth / shown, static_cast<double>(maxHeight) / frame->height);
    const int w = std::max(1, static_cast<int>(shown * scale + 0.5));
    const int h = std::max(1, static_cast<int>(frame->height * scale + 0.5));
    SwsPtr sws(sws_getContext(frame->width, frame->height,
                              static_cast<AVPixelFormat>(frame->format), w, h, AV_PIX_FMT_RGB24,
                              SWS_AREA, nullptr, nullptr, nullptr));
    if (!sws)
        return result;
    result.Rgb.resize(static_cast<size_t>(w) * h * 3);
    uint8_t* dst[4] = {result.Rgb.data(), nullptr, nullptr, nullptr};
    // One packed plane with no row padding, matching the Rgb layout of Width × 3 bytes per row.
    int dstLines[4] = {w * 3, 0, 0, 0};
    sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, dst, dstLines);
    result.Width = w;
    result.Height = h;
    result.Failed = false;
    return result;
}

TThumbnailMaker::TThumbnailMaker(TDone done, int maxWidth, int maxHeight)
    : done_(std::move(done)), maxWidth_(maxWidth), maxHeight_(maxHeight),
      thread_([this] { Run(); }) {}

TThumbnailMaker::~TThumbnailMaker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

void TThumbnailMaker::Request(uint64_t key, const std::string& file) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.emplace_back(key, file);
    }
    wake_.notify_one();
}

void TThumbnailMaker::CancelAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
}

void TThumbnailMaker::Run() {
    for (;;) {
        std::pair<uint64_t, std::string> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return quit_ || !queue_.empty(); });
            // Quitting wins over any queued jobs, which the destructor has already cleared anyway.
            if (quit_)
                return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        // Decoding and the callback run outside the lock, so Request and CancelAll are not held
        // up, and done may itself call Request.
        const TThumbnail thumbnail = MakeThumbnail(job.second, maxWidth_, maxHeight_);
        done_(job.first, thumbnail);
    }
}
