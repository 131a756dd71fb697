#pragma once

// Shared helpers of the player's tests: the dummy audio driver, waiting, thread counting, and
// decoding a picture file back into a bitmap.

#include "av_ptr.h"
#include "bgr_bitmap.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <dirent.h>
#include <functional>
#include <string>
#include <thread>

namespace playertest {

// No sound card is needed: SDL's dummy output consumes the sound at its real-time pace.
inline void UseDummyAudio() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

inline bool WaitUntil(const std::function<bool()>& pred, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until)
            return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline int ThreadCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                ++n;
        closedir(d);
    }
    return n;
}

// The first picture of an image file as a bitmap (0 × 0 when it cannot be read).
inline void DecodePicture(const std::string& path, TBitmap& out) {
    out.SetSize(0, 0);
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return;
    avp::InputFormatPtr ic(raw);
    if (avformat_find_stream_info(ic.get(), nullptr) < 0 || ic->nb_streams < 1)
        return;
    const AVCodec* codec = avcodec_find_decoder(ic->streams[0]->codecpar->codec_id);
    avp::CodecContextPtr dec(avcodec_alloc_context3(codec));
    if (!codec || !dec || avcodec_parameters_to_context(dec.get(), ic->streams[0]->codecpar) < 0 ||
        avcodec_open2(dec.get(), codec, nullptr) < 0)
        return;
    auto pkt = avp::MakePacket();
    auto frame = avp::MakeFrame();
    bool got = false;
    while (!got && av_read_frame(ic.get(), pkt.get()) >= 0) {
        avcodec_send_packet(dec.get(), pkt.get());
        av_packet_unref(pkt.get());
        got = avcodec_receive_frame(dec.get(), frame.get()) == 0;
    }
    if (!got) {
        avcodec_send_packet(dec.get(), nullptr);
        got = avcodec_receive_frame(dec.get(), frame.get()) == 0;
    }
    if (!got)
        return;
    out.SetSize(frame->width, frame->height);
    avp::SwsPtr sws(sws_getContext(
        frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
        frame->height, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr));
    uint8_t* dst[4] = {out.Bits(), nullptr, nullptr, nullptr};
    int stride[4] = {out.LineSize(), 0, 0, 0};
    sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, dst, stride);
}

inline void CopyBitmap(const TBitmap& from, TBitmap& to) {
    to.SetSize(from.Width(), from.Height());
    std::copy(from.Bits(), from.Bits() + static_cast<size_t>(from.LineSize()) * from.Height(),
              to.Bits());
}

// Peak signal-to-noise ratio of two bitmaps of the same size, in dB (infinity when equal).
inline double Psnr(const TBitmap& a, const TBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.Width() == 0)
        return -1;
    double sum = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width() * 3; ++x) {
            const double d = a.ScanLine(y)[x] - b.ScanLine(y)[x];
            sum += d * d;
        }
    const double mse = sum / (static_cast<double>(a.Width()) * a.Height() * 3);
    return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

// Mean absolute difference of two bitmaps over rows [y0, y1) and columns [x0, x1).
inline double MeanDiff(const TBitmap& a, const TBitmap& b, int y0, int y1, int x0, int x1) {
    double sum = 0;
    long n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0 * 3; x < x1 * 3; ++x, ++n)
            sum += std::abs(a.ScanLine(y)[x] - b.ScanLine(y)[x]);
    return n ? sum / static_cast<double>(n) : 0;
}

inline bool IsAllBlack(const TBitmap& b) {
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width() * 3; ++x)
            if (b.ScanLine(y)[x] > 16)
                return false;
    return true;
}

} // namespace playertest
