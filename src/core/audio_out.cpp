// The audio path: one decoded block of an input stream into the encoder of one output stream,
// kept in step with the stream's time (samples dropped, silence inserted or the rate stretched),
// through one resampler (rate, channels and sample format at once) and a sample FIFO that cuts
// the encoder's frame size.

#include "custom_ffmpeg.h"
#include "ff_logger.h"
#include "ffmpeg_exception.h"
#include "str_format.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Drift below this many samples is never corrected.
constexpr double kMinCorrectedDrift = 50;

// Encoders that take any number of samples per frame (PCM and the like) get every block whole.
bool TakesAnyFrameSize(const AVCodecContext* enc) {
    return enc->frame_size <= 1 ||
           (enc->codec && (enc->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE));
}

// (Re)allocates `frame` for `samples` samples of the encoder's format unless it can hold them;
// keeps the buffer when the encoder no longer references it.
void PrepareFrame(avp::FramePtr& frame, int& capacity, const AVCodecContext* enc, int samples) {
    if (frame && capacity >= samples && av_frame_is_writable(frame.get())) {
        frame->nb_samples = samples;
        return;
    }
    capacity = std::max(samples, capacity);
    frame = avp::MakeFrame();
    if (!frame)
        throw FFmpegException("Out of memory in do_audio_out");
    frame->format = enc->sample_fmt;
    frame->sample_rate = enc->sample_rate;
    frame->nb_samples = capacity;
    if (av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout) < 0 ||
        av_frame_get_buffer(frame.get(), 0) < 0)
        throw FFmpegException("Out of memory in do_audio_out");
    frame->nb_samples = samples;
}

// The work and output buffer sizes a block of `samples` needs; blocks too large to handle at all
// are refused before anything is allocated for them.
void CheckBufferSizes(const AVCodecContext* enc, int samples, int inRate) {
    const int64_t osize = av_get_bytes_per_sample(enc->sample_fmt);
    const int64_t outChannels = enc->ch_layout.nb_channels;
    const int64_t bits = av_get_bits_per_sample(enc->codec_id);
    int64_t perChannel =
        inRate > 0 ? (samples * static_cast<int64_t>(enc->sample_rate) + inRate) / inRate : samples;
    perChannel = std::max<int64_t>(perChannel * 2 + 10000, enc->frame_size);
    const int64_t work = perChannel * osize * outChannels;
    int64_t out = std::max(work, enc->frame_size * osize * outChannels);
    if (bits > 8 * osize && osize > 0)
        out = out * bits / (8 * osize);
    out += 16384;
    if (work > INT_MAX || out > INT_MAX)
        throw FFmpegException("Buffer sizes too large in do_audio_out");
}

// A layout that only says how many channels there are matches any layout of that many.
bool SameLayout(const AVChannelLayout& a, const AVChannelLayout& b) {
    if (av_channel_layout_compare(&a, &b) == 0)
        return true;
    return a.nb_channels == b.nb_channels &&
           (a.order == AV_CHANNEL_ORDER_UNSPEC || b.order == AV_CHANNEL_ORDER_UNSPEC);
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
    if (av_channel_layout_copy(&a.InLayout, &frame->ch_layout) < 0)
        throw FFmpegException("Out of memory in do_audio_out");
    const bool resample = a.InRate != enc->sample_rate || !SameLayout(a.InLayout, enc->ch_layout) ||
                          Pending.audioSyncMethod > 1; // stretching needs the resampler
    const bool needed = resample || a.InFormat != enc->sample_fmt;
    a.Resampler.reset();
    if (!needed)
        return;
    SwrContext* swr = nullptr;
    int ret = swr_alloc_set_opts2(&swr, &enc->ch_layout, enc->sample_fmt, enc->sample_rate,
                                  &a.InLayout, a.InFormat, a.InRate, 0, nullptr);
    avp::SwrPtr owned(swr);
    if (ret >= 0 && resample) {
        // Filter length 16, 10 phase bits, no linear interpolation, cutoff 0.8.
        av_opt_set_int(swr, "filter_size", 16, 0);
        av_opt_set_int(swr, "phase_shift", 10, 0);
        av_opt_set_int(swr, "linear_interp", 0, 0);
        av_opt_set_double(swr, "cutoff", 0.8, 0);
    }
    if (ret >= 0)
        ret = swr_init(swr);
    if (ret < 0) {
        if (!resample)
            throw FFmpegException(StrFormat("Cannot convert %s sample format to %s sample format",
                                            av_get_sample_fmt_name(a.InFormat),
                                            av_get_sample_fmt_name(enc->sample_fmt)));
        throw FFmpegException(StrFormat(
            "Can not resample %d channels @ %d Hz to %d channels @ %d Hz",
            frame->ch_layout.nb_channels, a.InRate, enc->ch_layout.nb_channels, enc->sample_rate));
    }
    a.Resampler = std::move(owned);
    ++resamplersCreated_;
}

// With an audio sync method: drops the block's first samples (`skipSamples`), puts silence
// before it, or tells the resampler to stretch. False when nothing of the block is left.
bool TCustomFFmpeg::AudioSync(TOutputStream& ost, TInputStream& ist, AVFrame* frame,
                              int& skipSamples) {
    AVCodecContext* enc = ost.Enc.get();
    TAudioOutState& a = ost.Audio;
    const int outRate = enc->sample_rate;
    const int64_t held = av_audio_fifo_size(a.Fifo.get()) +
                         (a.Resampler ? swr_get_delay(a.Resampler.get(), outRate) : 0);
    const double syncSamples = SyncTimeSec(ost) * outRate;
    const int method = Pending.audioSyncMethod;
    if (method == 0) {
        ost.SyncOpts = std::llround(syncSamples) - held;
        return true;
    }
    const double delta =
        syncSamples - static_cast<double>(ost.SyncOpts) - static_cast<double>(held);
    if (std::fabs(delta) <= kMinCorrectedDrift)
        return true;
    const int inRate = frame->sample_rate > 0 ? frame->sample_rate : outRate;
    if (ist.IsStart || std::fabs(delta) > Pending.audioDriftThresholdSec * outRate) {
        const auto idelta = static_cast<int64_t>(delta * inRate / outRate);
        if (idelta < 0) {
            skipSamples = static_cast<int>(std::min<int64_t>(-idelta, frame->nb_samples));
            if (Pending.jobLogLevel > 2)
                LogComponentFmt(this, llVerbose, "discarding %d audio samples",
                                static_cast<int>(-delta));
            if (skipSamples >= frame->nb_samples)
                return false;
            ist.IsStart = false;
            return true;
        }
        // The silence goes where the block would have started, in the encoder's format.
        const int silence = static_cast<int>(delta);
        if (a.Resampler) {
            if (swr_inject_silence(a.Resampler.get(), static_cast<int>(idelta)) < 0)
                throw FFmpegException("Out of memory in do_audio_out");
        } else if (silence > 0) {
            avp::FramePtr silenceFrame;
            int capacity = 0;
            PrepareFrame(silenceFrame, capacity, enc, silence);
            av_samples_set_silence(silenceFrame->data, 0, silence, enc->ch_layout.nb_channels,
                                   enc->sample_fmt);
            EmitAudio(ost, silenceFrame.get());
        }
        ist.IsStart = false;
        if (Pending.jobLogLevel > 2)
            LogComponentFmt(this, llVerbose, "adding %d audio samples of silence", silence);
        return true;
    }
    if (method > 1) {
        const int compensation = std::clamp(static_cast<int>(delta), -method, method);
        if (!a.Resampler)
            throw FFmpegException("Assertion ost->audio_resample failed");
        if (Pending.jobLogLevel > 2)
            LogComponentFmt(this, llVerbose,
                            "compensating audio timestamp drift:%f compensation:%d in:%d", delta,
                            compensation, outRate);
        if (swr_set_compensation(a.Resampler.get(), compensation, outRate) < 0)
            throw FFmpegException(StrFormat(
                "Can not resample %d channels @ %d Hz to %d channels @ %d Hz",
                frame->ch_layout.nb_channels, inRate, enc->ch_layout.nb_channels, outRate));
    }
    return true;
}

void TCustomFFmpeg::DoAudioOut(TOutputStream& ost, TInputStream& ist, AVFrame* frame) {
    AVCodecContext* enc = ost.Enc.get();
    TAudioOutState& a = ost.Audio;
    CheckBufferSizes(enc, frame->nb_samples, frame->sample_rate);
    EnsureResampler(ost, frame);
    int skip = 0;
    if (!AudioSync(ost, ist, frame, skip))
        return;

    // The block in the encoder's format: the decoded frame itself when nothing differs (and
    // nothing is dropped from its front).
    AVFrame* block = frame;
    const int inSamples = frame->nb_samples - skip;
    const uint8_t* in[AV_NUM_DATA_POINTERS] = {};
    if (a.Resampler || skip > 0) {
        const int bytesPerSample =
            av_get_bytes_per_sample(static_cast<AVSampleFormat>(frame->format));
        const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format));
        const int channels = frame->ch_layout.nb_channels;
        const int planes = planar ? channels : 1;
        const int offset = skip * bytesPerSample * (planar ? 1 : channels);
        for (int p = 0; p < planes && p < AV_NUM_DATA_POINTERS; ++p)
            in[p] = frame->extended_data[p] + offset;
    }
    if (a.Resampler) {
        const int capacity = swr_get_out_samples(a.Resampler.get(), inSamples);
        PrepareFrame(a.Converted, a.ConvertedCapacity, enc, std::max(capacity, 1));
        const int got = swr_convert(a.Resampler.get(), a.Converted->data, capacity, in, inSamples);
        if (got < 0)
            throw FFmpegException(
                StrFormat("Can not resample %d channels @ %d Hz to %d channels @ %d Hz",
                          frame->ch_layout.nb_channels, frame->sample_rate,
                          enc->ch_layout.nb_channels, enc->sample_rate));
        a.Converted->nb_samples = got;
        block = a.Converted.get();
    } else if (skip > 0) {
        // Same format: the FIFO takes the rest of the block from its offset.
        if (TakesAnyFrameSize(enc)) {
            PrepareFrame(a.Converted, a.ConvertedCapacity, enc, inSamples);
            av_samples_copy(a.Converted->data, const_cast<uint8_t* const*>(in), 0, 0, inSamples,
                            enc->ch_layout.nb_channels, enc->sample_fmt);
            block = a.Converted.get();
        } else {
            if (av_audio_fifo_write(a.Fifo.get(),
                                    reinterpret_cast<void**>(const_cast<uint8_t**>(in)),
                                    inSamples) < inSamples)
                throw FFmpegException("av_fifo_realloc2() failed");
            EmitAudio(ost, nullptr);
            return;
        }
    }
    if (block->nb_samples <= 0)
        return;
    EmitAudio(ost, block);
}

// A block in the encoder's format: whole to encoders of any frame size, else through the FIFO in
// frames of the encoder's size. Null: only what the FIFO already holds.
void TCustomFFmpeg::EmitAudio(TOutputStream& ost, AVFrame* block) {
    AVCodecContext* enc = ost.Enc.get();
    TAudioOutState& a = ost.Audio;
    if (block != nullptr && TakesAnyFrameSize(enc)) {
        int64_t pts = ost.SyncOpts;
        if (a.LastPts != AV_NOPTS_VALUE && pts < a.LastPts)
            pts = a.LastPts;
        block->pts = pts;
        a.LastPts = pts + block->nb_samples;
        ost.SyncOpts += block->nb_samples;
        ost.FrameNumber++;
        EncodeAndWrite(ost, block);
        return;
    }
    if (block != nullptr &&
        av_audio_fifo_write(a.Fifo.get(), reinterpret_cast<void**>(block->extended_data),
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
                EmitAudio(ost, a.Converted.get());
            }
        }
    }
    if (TakesAnyFrameSize(enc))
        return;
    const int frameSize = enc->frame_size;
    // An external encoder pads a short last frame itself.
    const bool shortOk =
        ost.External || (enc->codec && (enc->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME));
    while (av_audio_fifo_size(a.Fifo.get()) > 0) {
        const int left = std::min(av_audio_fifo_size(a.Fifo.get()), frameSize);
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
        ost.FrameNumber++;
        EncodeAndWrite(ost, a.EncFrame.get());
    }
}
