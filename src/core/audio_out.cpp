// The audio path: one decoded block of an input stream into the encoder of one output stream,
// through one resampler (rate, channels and sample format at once) and a sample FIFO that cuts
// the encoder's frame size.

#include "custom_ffmpeg.h"
#include "ff_logger.h"
#include "ffmpeg_exception.h"
#include "str_format.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>

namespace {

// Encoders that take any number of samples per frame (PCM and the like) get every block whole.
bool TakesAnyFrameSize(const AVCodecContext* enc) {
    return enc->frame_size <= 1 || (enc->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
}

// (Re)allocates `frame` for `samples` samples of the encoder's format unless it can hold them;
// keeps the buffer when the encoder no longer references it.
void PrepareFrame(avp::FramePtr& frame, int& capacity, const AVCodecContext* enc, int samples) {
    if (frame && capacity >= samples) {
        // make_writable copies nb_samples worth; a frame the encoder still holds is replaced.
        frame->nb_samples = capacity;
        if (av_frame_make_writable(frame.get()) >= 0) {
            frame->nb_samples = samples;
            return;
        }
    }
    capacity = samples;
    frame = avp::MakeFrame();
    if (!frame)
        throw FFmpegException("Out of memory in do_audio_out");
    frame->format = enc->sample_fmt;
    frame->sample_rate = enc->sample_rate;
    frame->nb_samples = samples;
    if (av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout) < 0 ||
        av_frame_get_buffer(frame.get(), 0) < 0)
        throw FFmpegException("Out of memory in do_audio_out");
}

} // namespace

void TCustomFFmpeg::EnsureResampler(TOutputStream& ost, const AVFrame* frame) {
    AVCodecContext* enc = ost.Enc.get();
    TAudioOutState& a = ost.Audio;
    const bool sameInput = a.InFormat == frame->format && a.InRate == frame->sample_rate &&
                           av_channel_layout_compare(&a.InLayout, &frame->ch_layout) == 0;
    if (sameInput)
        return;
    a.InFormat = static_cast<AVSampleFormat>(frame->format);
    a.InRate = frame->sample_rate;
    av_channel_layout_uninit(&a.InLayout);
    av_channel_layout_copy(&a.InLayout, &frame->ch_layout);
    const bool needed = a.InFormat != enc->sample_fmt || a.InRate != enc->sample_rate ||
                        av_channel_layout_compare(&a.InLayout, &enc->ch_layout) != 0;
    a.Resampler.reset();
    if (!needed)
        return;
    SwrContext* swr = nullptr;
    int ret = swr_alloc_set_opts2(&swr, &enc->ch_layout, enc->sample_fmt, enc->sample_rate,
                                  &a.InLayout, a.InFormat, a.InRate, 0, nullptr);
    avp::SwrPtr owned(swr);
    if (ret >= 0)
        ret = swr_init(swr);
    if (ret < 0)
        throw FFmpegException(StrFormat(
            "Can not resample %d channels @ %d Hz to %d channels @ %d Hz",
            frame->ch_layout.nb_channels, a.InRate, enc->ch_layout.nb_channels, enc->sample_rate));
    a.Resampler = std::move(owned);
}

void TCustomFFmpeg::DoAudioOut(TOutputStream& ost, TInputStream& /*ist*/, AVFrame* frame) {
    AVCodecContext* enc = ost.Enc.get();
    TAudioOutState& a = ost.Audio;
    EnsureResampler(ost, frame);
    const int rate = enc->sample_rate;

    // Where the first sample waiting for the encoder belongs: the block's time, less what the
    // FIFO and the resampler still hold from before it.
    const int64_t held = av_audio_fifo_size(a.Fifo.get()) +
                         (a.Resampler ? swr_get_delay(a.Resampler.get(), rate) : 0);
    ost.SyncOpts = std::llround(SyncTimeSec(ost) * rate) - held;

    // The block in the encoder's format: the decoded frame itself when nothing differs.
    AVFrame* block = frame;
    if (a.Resampler) {
        const int capacity = swr_get_out_samples(a.Resampler.get(), frame->nb_samples);
        PrepareFrame(a.Converted, a.ConvertedCapacity, enc, std::max(capacity, 1));
        const int got =
            swr_convert(a.Resampler.get(), a.Converted->data, capacity,
                        const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (got < 0)
            throw FFmpegException(
                StrFormat("Can not resample %d channels @ %d Hz to %d channels @ %d Hz",
                          frame->ch_layout.nb_channels, frame->sample_rate,
                          enc->ch_layout.nb_channels, rate));
        a.Converted->nb_samples = got;
        block = a.Converted.get();
    }
    if (block->nb_samples <= 0)
        return;

    if (TakesAnyFrameSize(enc)) {
        int64_t pts = ost.SyncOpts + av_audio_fifo_size(a.Fifo.get());
        if (a.LastPts != AV_NOPTS_VALUE && pts < a.LastPts)
            pts = a.LastPts;
        block->pts = pts;
        a.LastPts = pts + block->nb_samples;
        ost.FrameNumber++;
        EncodeAndWrite(ost, block);
        return;
    }
    if (av_audio_fifo_write(a.Fifo.get(), reinterpret_cast<void**>(block->extended_data),
                            block->nb_samples) < block->nb_samples)
        throw FFmpegException("av_fifo_realloc2() failed");
    const int frameSize = enc->frame_size;
    while (av_audio_fifo_size(a.Fifo.get()) >= frameSize) {
        PrepareFrame(a.EncFrame, a.EncFrameCapacity, enc, frameSize);
        if (av_audio_fifo_read(a.Fifo.get(), reinterpret_cast<void**>(a.EncFrame->data),
                               frameSize) < frameSize)
            throw FFmpegException("Audio encoding failed");
        // Never before the end of the previous frame: the muxers want rising timestamps.
        int64_t pts = ost.SyncOpts;
        if (a.LastPts != AV_NOPTS_VALUE && pts < a.LastPts)
            pts = a.LastPts;
        a.EncFrame->pts = pts;
        a.LastPts = pts + frameSize;
        ost.SyncOpts += frameSize;
        ost.FrameNumber++;
        EncodeAndWrite(ost, a.EncFrame.get());
    }
}

// The end of the stream: what the resampler and the FIFO still hold goes out as a last frame,
// shorter when the encoder accepts that, else filled up with silence.
void TCustomFFmpeg::FlushAudioFifo(TOutputStream& ost) {
    AVCodecContext* enc = ost.Enc.get();
    TAudioOutState& a = ost.Audio;
    if (!enc || !a.Fifo)
        return;
    if (a.Resampler) {
        const int capacity = swr_get_out_samples(a.Resampler.get(), 0);
        if (capacity > 0) {
            PrepareFrame(a.Converted, a.ConvertedCapacity, enc, capacity);
            const int got = swr_convert(a.Resampler.get(), a.Converted->data, capacity, nullptr, 0);
            if (got > 0) {
                a.Converted->nb_samples = got;
                if (TakesAnyFrameSize(enc)) {
                    a.Converted->pts = a.LastPts != AV_NOPTS_VALUE ? a.LastPts : ost.SyncOpts;
                    a.LastPts = a.Converted->pts + got;
                    EncodeAndWrite(ost, a.Converted.get());
                } else if (av_audio_fifo_write(a.Fifo.get(),
                                               reinterpret_cast<void**>(a.Converted->data),
                                               got) < got) {
                    throw FFmpegException("av_fifo_realloc2() failed");
                }
            }
        }
    }
    if (TakesAnyFrameSize(enc))
        return;
    const int frameSize = enc->frame_size;
    while (av_audio_fifo_size(a.Fifo.get()) > 0) {
        const int left = std::min(av_audio_fifo_size(a.Fifo.get()), frameSize);
        const bool shortOk = enc->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
        PrepareFrame(a.EncFrame, a.EncFrameCapacity, enc, shortOk ? left : frameSize);
        if (av_audio_fifo_read(a.Fifo.get(), reinterpret_cast<void**>(a.EncFrame->data), left) <
            left)
            throw FFmpegException("Audio encoding failed");
        if (!shortOk && left < frameSize)
            av_samples_set_silence(a.EncFrame->data, left, frameSize - left,
                                   enc->ch_layout.nb_channels, enc->sample_fmt);
        int64_t pts = ost.SyncOpts;
        if (a.LastPts != AV_NOPTS_VALUE && pts < a.LastPts)
            pts = a.LastPts;
        a.EncFrame->pts = pts;
        a.LastPts = pts + a.EncFrame->nb_samples;
        ost.SyncOpts += a.EncFrame->nb_samples;
        EncodeAndWrite(ost, a.EncFrame.get());
    }
}
