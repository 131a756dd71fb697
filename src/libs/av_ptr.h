/*
 * Each alias pairs a library type with a deleter that calls that type's own free function, so an
 * early return or an exception still releases the object. The deleters hold no state, so a pointer
 * stays one pointer in size. Dict covers calls that take an AVDictionary** and may replace or
 * consume the dictionary.
 */
#pragma once

// One owner for every library object: unique_ptr aliases with stateless deleters.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace avp {

struct InputFormatDeleter {
    // avformat_close_input closes the opened input and frees the context; it nulls only the
    // deleter's local copy of the pointer.
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
// An output context: closes its byte I/O context (when the format writes a file) and frees it.
struct OutputFormatDeleter {
    // Only formats that open their own file own pb. AVFMT_NOFILE formats have no byte I/O context
    // to close, and avformat_free_context does not close pb itself, so this has to come first.
    void operator()(AVFormatContext* c) const {
        if (c->oformat && !(c->oformat->flags & AVFMT_NOFILE))
            avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsDeleter {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};
struct SwrDeleter {
    void operator()(SwrContext* c) const { swr_free(&c); }
};
struct FilterGraphDeleter {
    void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};
struct AudioFifoDeleter {
    // Unlike most deleters here, av_audio_fifo_free takes the pointer itself, not its address.
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
struct BsfDeleter {
    void operator()(AVBSFContext* c) const { av_bsf_free(&c); }
};
struct DictDeleter {
    void operator()(AVDictionary* d) const { av_dict_free(&d); }
};
struct AvFreeDeleter {
    void operator()(void* p) const { av_free(p); }
};

using InputFormatPtr = std::unique_ptr<AVFormatContext, InputFormatDeleter>;
using OutputFormatPtr = std::unique_ptr<AVFormatContext, OutputFormatDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;
using SwrPtr = std::unique_ptr<SwrContext, SwrDeleter>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphDeleter>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoDeleter>;
using BsfPtr = std::unique_ptr<AVBSFContext, BsfDeleter>;
using DictPtr = std::unique_ptr<AVDictionary, DictDeleter>;
// For buffers that come from the av_malloc family and must be released with av_free.
template <typename T>
using AvBufferPtr = std::unique_ptr<T, AvFreeDeleter>;

// Holds null when the allocation fails, so the caller checks before use.
inline FramePtr MakeFrame() {
    return FramePtr(av_frame_alloc());
}
inline PacketPtr MakePacket() {
    return PacketPtr(av_packet_alloc());
}

// Owns an AVDictionary** target during a call that may consume or leave entries.
class Dict {
public:
    Dict() = default;
    // Frees whatever the last call left in the dictionary, for example the entries an open call
    // did not consume.
    ~Dict() { av_dict_free(&d_); }
    Dict(const Dict&) = delete;
    Dict& operator=(const Dict&) = delete;
    // The moved-from object keeps null, so only one destructor frees the dictionary.
    Dict(Dict&& o) noexcept : d_(o.d_) { o.d_ = nullptr; }
    // Lets a library call replace d_, as open calls do when they hand back the options they did
    // not use.
    AVDictionary** addr() { return &d_; }
    AVDictionary* get() const { return d_; }
    // With flags 0, av_dict_set copies both the key and the value, so the caller's strings need
    // not outlive the Dict.
    void set(const char* k, const char* v, int flags = 0) { av_dict_set(&d_, k, v, flags); }

private:
    AVDictionary* d_ = nullptr;
};

} // namespace avp
