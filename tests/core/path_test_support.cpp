/*
 * Helpers for the packet-loop tests. RunJob takes a TCustomFFmpeg through reset, two rounds of
 * options, opening and a run on the calling thread. DecodeEach opens a file with libavformat,
 * decodes the best stream of one kind and hands each frame to a callback until that callback
 * returns false. DecodeAudio and MeanLuma build on it to collect 16-bit samples or to average the
 * grey of a rectangle in one picture. TLogCapture collects the default logger's lines for as long
 * as the object lives.
 */
#include "path_test_support.h"

#include "av_ptr.h"
#include "ff_logger.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace pathtest {

// Options come in two rounds so that each round is set before its matching Open call. A failed
// ASSERT here only returns from RunJob, not from the calling test.
void RunJob(TCustomFFmpeg& job, const TOptions& beforeInput, const std::string& input,
            const TOptions& beforeOutput, const std::string& output) {
    job.Reset();
    for (const auto& [name, value] : beforeInput)
        SetOption(job.Pending, job, name, value);
    ASSERT_TRUE(job.OpenInputFile(input)) << job.LastError();
    for (const auto& [name, value] : beforeOutput)
        SetOption(job.Pending, job, name, value);
    ASSERT_EQ(job.OpenOutputFile(output), 1) << job.LastError();
    // Start(false) finishes the run before it returns, so errors can be read right away.
    job.Start(false);
    ASSERT_FALSE(job.ExceptionRaised()) << job.ExceptionMessage();
}

namespace {

// Calls `onFrame` for each decoded frame of the first stream of `kind`.
template <typename F>
bool DecodeEach(const std::string& path, AVMediaType kind, F&& onFrame) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return false;
    avp::InputFormatPtr ic(raw);
    if (avformat_find_stream_info(ic.get(), nullptr) < 0)
        return false;
    const AVCodec* codec = nullptr;
    // Passing -1 twice lets libavformat choose the stream, and it also returns a decoder for that
    // stream.
    const int index = av_find_best_stream(ic.get(), kind, -1, -1, &codec, 0);
    if (index < 0 || codec == nullptr)
        return false;
    avp::CodecContextPtr dec(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(dec.get(), ic->streams[index]->codecpar);
    if (avcodec_open2(dec.get(), codec, nullptr) < 0)
        return false;
    avp::PacketPtr pkt = avp::MakePacket();
    avp::FramePtr frame = avp::MakeFrame();
    // The lambda pulls every frame the decoder has ready. It returns false as soon as onFrame asks
    // to stop, which ends the whole decoding early.
    auto drain = [&] {
        while (avcodec_receive_frame(dec.get(), frame.get()) >= 0) {
            const bool more = onFrame(frame.get());
            av_frame_unref(frame.get());
            if (!more)
                return false;
        }
        return true;
    };
    while (av_read_frame(ic.get(), pkt.get()) >= 0) {
        // Only packets of the chosen stream reach the decoder.
        if (pkt->stream_index == index)
            avcodec_send_packet(dec.get(), pkt.get());
        av_packet_unref(pkt.get());
        if (!drain())
            return true;
    }
    // A null packet switches the decoder to draining, so frames it still holds come out.
    avcodec_send_packet(dec.get(), nullptr);
    drain();
    return true;
}

} // namespace

TSamples DecodeAudio(const std::string& path) {
    TSamples out;
    avp::SwrPtr swr;
    out.ok = DecodeEach(path, AVMEDIA_TYPE_AUDIO, [&](AVFrame* f) {
        // The resampler is built once, from the first frame. It keeps that frame's rate and layout
        // and converts only the sample format, to interleaved signed 16-bit.
        if (!swr) {
            out.sampleRate = f->sample_rate;
            out.channels = f->ch_layout.nb_channels;
            SwrContext* s = nullptr;
            swr_alloc_set_opts2(&s, &f->ch_layout, AV_SAMPLE_FMT_S16, f->sample_rate, &f->ch_layout,
                                static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
            swr.reset(s);
            swr_init(s);
        }
        const size_t at = out.data.size();
        // Room is made for nb_samples per channel and then trimmed to what swr_convert wrote. For
        // example, 1152 stereo samples reserve 2304 values.
        out.data.resize(at + static_cast<size_t>(f->nb_samples * out.channels));
        uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(out.data.data() + at)};
        const int got = swr_convert(swr.get(), dst, f->nb_samples,
                                    const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
        out.data.resize(at + static_cast<size_t>(std::max(got, 0) * out.channels));
        return true;
    });
    return out;
}

double MeanLuma(const std::string& path, int index, int x, int y, int w, int h) {
    double result = -1;
    int seen = 0;
    DecodeEach(path, AVMEDIA_TYPE_VIDEO, [&](AVFrame* f) {
        // Frames before `index` are skipped. The chosen frame is converted to GRAY8 and averaged
        // over w×h starting at (x, y). The result stays -1 if no such frame is decoded.
        if (seen++ < index)
            return true;
        // Grey of the picture, whatever its format.
        std::vector<uint8_t> grey(static_cast<size_t>(f->width * f->height));
        avp::SwsPtr sws(sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                       f->width, f->height, AV_PIX_FMT_GRAY8, SWS_POINT, nullptr,
                                       nullptr, nullptr));
        uint8_t* dst[4] = {grey.data()};
        // The grey buffer is packed at one byte per pixel, so its stride is the width.
        int dstStride[4] = {f->width};
        sws_scale(sws.get(), f->data, f->linesize, 0, f->height, dst, dstStride);
        double sum = 0;
        for (int row = y; row < y + h; ++row)
            for (int col = x; col < x + w; ++col)
                sum += grey[static_cast<size_t>(row * f->width + col)];
        result = sum / (w * h);
        return false;
    });
    return result;
}

TLogCapture::TLogCapture() {
    TFFLogger* logger = TFFLogger::DefaultLogger();
    // Lines are taken directly on whatever thread logs them, which is why a mutex guards the list.
    // The debug level makes sure status lines are caught too.
    logger->TriggerEventInMainThread = false;
    logger->SetLogLevel(llDebug);
    logger->OnLog = [this](const TFFBaseComponent*, uint32_t, TLogLevel, const std::string& text) {
        std::lock_guard lk(mutex_);
        lines_.push_back(text);
    };
}

TLogCapture::~TLogCapture() {
    // The handler captures `this`, so it is removed before the object goes away.
    TFFLogger::DefaultLogger()->OnLog = nullptr;
}

// The caller gets a copy taken under the lock, so logging can go on while the caller reads it.
std::vector<std::string> TLogCapture::Lines() {
    std::lock_guard lk(mutex_);
    return lines_;
}

bool TLogCapture::Contains(const std::string& text) {
    std::lock_guard lk(mutex_);
    for (const std::string& line : lines_)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace pathtest
