/*
 * Serves the fuzz bytes to the format library through read and seek callbacks on a custom I/O
 * context. The library opens and analyses the bytes, and the probe, attached to that context,
 * fills its file and stream records and builds the information text. Stream analysis and the final
 * close both run under the codec lock. The I/O context is freed only when the function returns,
 * after the format context has been closed.
 */
#include "fuzz_targets.h"

#include "av_probe.h"
#include "av_ptr.h"
#include "ff_loader.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace kdfuzz {

namespace {

// The bytes as a seekable file of their own.
struct TMemoryInput {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;

    // The position never passes the size, because Seek refuses such targets. Example: 10000 bytes
    // read with a 4096-byte buffer give 4096, 4096 and 1808 bytes, then AVERROR_EOF.
    static int Read(void* opaque, uint8_t* buf, int bufSize) {
        auto* in = static_cast<TMemoryInput*>(opaque);
        const size_t left = in->size - in->pos;
        if (left == 0)
            return AVERROR_EOF;
        const size_t n = std::min(left, static_cast<size_t>(bufSize));
        std::memcpy(buf, in->data + in->pos, n);
        in->pos += n;
        return static_cast<int>(n);
    }
    static int64_t Seek(void* opaque, int64_t offset, int whence) {
        auto* in = static_cast<TMemoryInput*>(opaque);
        // The force flag is stripped because the memory position can always move.
        whence &= ~AVSEEK_FORCE;
        if (whence == AVSEEK_SIZE)
            return static_cast<int64_t>(in->size);
        int64_t base = 0;
        if (whence == SEEK_CUR)
            base = static_cast<int64_t>(in->pos);
        else if (whence == SEEK_END)
            base = static_cast<int64_t>(in->size);
        else if (whence != SEEK_SET)
            return AVERROR(EINVAL);
        const int64_t to = base + offset;
        // The end itself is a valid target, from which Read then gives AVERROR_EOF; a refused seek
        // leaves the position unchanged.
        if (to < 0 || to > static_cast<int64_t>(in->size))
            return AVERROR(EINVAL);
        in->pos = static_cast<size_t>(to);
        return to;
    }
};

struct IoContextDeleter {
    void operator()(AVIOContext* io) const {
        if (io)
            av_freep(&io->buffer); // the library may have replaced the buffer we gave it
        // avio_context_free releases the context but not its buffer, which is why the buffer is
        // freed first.
        avio_context_free(&io);
    }
};
using IoContextPtr = std::unique_ptr<AVIOContext, IoContextDeleter>;

} // namespace

std::string ProbeMemory(const uint8_t* data, size_t size) {
    Initialize();
    TMemoryInput input{data, size};
    constexpr int kBufferSize = 4096;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
    if (!buffer)
        return "";
    IoContextPtr io(avio_alloc_context(buffer, kBufferSize, 0, &input, &TMemoryInput::Read, nullptr,
                                       &TMemoryInput::Seek));
    // The buffer is not yet owned by any context here, so it is freed by hand.
    if (!io) {
        av_free(buffer);
        return "";
    }

    AVFormatContext* context = avformat_alloc_context();
    if (!context)
        return "";
    context->pb = io.get();
    // With custom I/O set, closing the format context leaves the I/O context to its own deleter.
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Keeps a single input quick; the probe itself sets no limits of its own.
    context->probesize = 1 << 20;
    context->max_analyze_duration = 5 * AV_TIME_BASE;
    // On failure here, io's deleter still frees the I/O context and its buffer.
    if (avformat_open_input(&context, "fuzz-input", nullptr, nullptr) < 0)
        return ""; // the open freed the context
    avp::InputFormatPtr owned(context);
    {
        // Stream analysis opens codec contexts, so it takes the same lock as the close at the end.
        std::lock_guard lk(CodecLock());
        if (avformat_find_stream_info(context, nullptr) < 0)
            return "";
    }

    std::string text;
    {
        TAVProbe probe;
        probe.AttachContext(context);
        TFileStreamInfo file;
        probe.GetFileStreamInfo(file);
        // Every index from -1 up to the last stream is asked for both an audio and a video record.
        // The records are dropped; only the text is returned.
        for (int i = -1; i < probe.StreamCount(); ++i) {
            TAudioStreamInfo audio;
            probe.GetAudioStreamInfo(i, audio);
            TVideoStreamInfo video;
            probe.GetVideoStreamInfo(i, video);
        }
        text = probe.FileInfoText();
        probe.CloseFile();
    }
    {
        // Closing frees the codec contexts the stream-information probe opened.
        std::lock_guard lk(CodecLock());
        // owned is reset here, while io is still alive, so the format context closes before its
        // I/O is freed.
        owned.reset();
    }
    return text;
}

} // namespace kdfuzz
