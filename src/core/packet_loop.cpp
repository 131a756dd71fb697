// The packet loop: which input to read next, one packet at a time through its timestamp repair
// and its decoder to every output stream it feeds; then draining, trailers.

#include "custom_ffmpeg.h"
#include "error_text.h"
#include "ff_logger.h"
#include "ffmpeg_exception.h"
#include "job_util.h"
#include "str_format.h"

extern "C" {
#include <libavutil/intreadwrite.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

namespace {

// Frame limit of a kind (`vframes`, `aframes`, `dframes`).
int MaxFramesOf(const TOptionState& p, AVMediaType kind) {
    // Data, attachment and any other kind fall through to the data frame limit.
    switch (kind) {
    case AVMEDIA_TYPE_VIDEO:
        return p.maxVideoFrames;
    case AVMEDIA_TYPE_AUDIO:
        return p.maxAudioFrames;
    case AVMEDIA_TYPE_SUBTITLE:
        return p.maxSubtitleFrames;
    default:
        return p.maxDataFrames;
    }
}

// Negative sentinels returned by ChooseNextFile, so they can never be taken for a file index.
constexpr int kNoFile = -1;
constexpr int kFrameLimitReached = -2;

} // namespace

// Seconds of the sync input's current time after the start time: Pts 3,500,000 µs with start
// 1,000,000 gives 2.5. SyncInput must be set.
double TCustomFFmpeg::SyncTimeSec(const TOutputStream& ost) const {
    const TInputStream* sync = ost.SyncInput;
    return static_cast<double>(sync->Pts - Pending.startTimeUs) / AV_TIME_BASE;
}

// The file whose output is furthest behind (or, with input sync, whose input is).
int TCustomFFmpeg::ChooseNextFile() {
    // Both minima start at the largest value. If no stream qualifies, the result stays kNoFile.
    int64_t minInput = std::numeric_limits<int64_t>::max();
    int64_t minOutput = std::numeric_limits<int64_t>::max();
    int fileIn = kNoFile, fileOut = kNoFile;
    for (TOutputStream* ost : outputStreams_) {
        const TInputStream& ist = *inputStreams_[static_cast<size_t>(ost->SourceIndex)];
        const TInputFile& file = inputFiles_[static_cast<size_t>(ist.FileIndex)];
        // Skipped streams also miss the frame-limit check below.
        if (ist.PastRecordingTime || file.TryAgain)
            continue;
        // A file at its end no longer competes, but its streams' frame limits are still checked.
        if (!file.EofReached) {
            if (ist.Pts < minInput) {
                minInput = ist.Pts;
                fileIn = ist.FileIndex;
            }
            // The comparison is strict, so on a tie the earlier output stream's file wins.
            if (ost->NextTimeUs < minOutput) {
                minOutput = ost->NextTimeUs;
                fileOut = ist.FileIndex;
            }
        }
        // The first output stream found at its kind's limit ends the whole loop, even if other
        // streams are behind.
        if (ost->FrameNumber >= MaxFramesOf(Pending, ost->Kind))
            return kFrameLimitReached;
    }
    // Example without input sync: outputs at 2.0 s (file 0) and 1.5 s (file 1) give file 1.
    return Pending.inputSync ? fileIn : fileOut;
}

void TCustomFFmpeg::PacketLoop() {
    // One packet is reused for every read. Each path below unrefs it before the next read.
    avp::PacketPtr pkt = avp::MakePacket();
    if (!pkt)
        throw FFmpegException("av_packet_alloc failed");
    // Adding the start time to the "no limit" maximum would overflow, so it stays the maximum.
    // Start 10 s and duration 5 s end at 15,000,000 µs.
    const int64_t recordingEndUs = Pending.recordingTimeUs == std::numeric_limits<int64_t>::max()
                                       ? std::numeric_limits<int64_t>::max()
                                       : Pending.startTimeUs + Pending.recordingTimeUs;
    reportedTimeUs_ = 0;
    // Reset on each run, so a handler removed since the last run is not called.
    hookCallback_ = nullptr;
    if (OnCustomHook)
        hookCallback_ = [this](TBitmap* bitmap, bool& stopHook, bool& update, int64_t timeUs,
                               int frameNumber) {
            OnCustomHook(this, bitmap, stopHook, update, timeUs, frameNumber);
        };
    // Counts EAGAIN reads since the last packet that was actually read.
    int tryAgainCount = 0;
    while (true) {
        WaitWhilePaused();
        if (stopRequested_)
            break;
        const int f = ChooseNextFile();
        if (f == kFrameLimitReached)
            break;
        // Without any EAGAIN every file is at its end or past the recording time, so the loop
        // ends. Otherwise the files put aside are polled again after 10 ms.
        if (f == kNoFile) {
            if (tryAgainCount == 0)
                break;
            for (TInputFile& file : inputFiles_)
                file.TryAgain = false;
            tryAgainCount = 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // Only the first output file's current write position is checked against the size limit.
        if (Pending.fileSizeLimitBytes > 0 && !outputFiles_.empty() && outputFiles_[0].Ctx->pb &&
            avio_tell(outputFiles_[0].Ctx->pb) >= Pending.fileSizeLimitBytes)
            break;

        TInputFile& file = inputFiles_[static_cast<size_t>(f)];
        const int ret = av_read_frame(file.Ctx.get(), pkt.get());
        // The file sits out in ChooseNextFile until some read succeeds or every candidate is
        // waiting.
        if (ret == AVERROR(EAGAIN)) {
            file.TryAgain = true;
            ++tryAgainCount;
            continue;
        }
        // Every other negative result, read errors included, ends this file. With `shortest`, the
        // first file to end stops the loop.
        if (ret < 0) {
            file.EofReached = true;
            if (Pending.shortest)
                break;
            continue;
        }
        // A packet was read, so files waiting on EAGAIN compete again.
        for (TInputFile& other : inputFiles_)
            other.TryAgain = false;
        tryAgainCount = 0;
        if (Pending.dumpPackets)
            av_pkt_dump_log2(nullptr, AV_LOG_DEBUG, pkt.get(), Pending.hexDump,
                             file.Ctx->streams[pkt->stream_index]);

        // A file's streams sit at IstIndex + stream_index in inputStreams_. Packets of streams
        // beyond NbStreams, or of discarded streams, are dropped.
        if (pkt->stream_index >= file.NbStreams ||
            inputStreams_[static_cast<size_t>(file.IstIndex + pkt->stream_index)]->Discard) {
            av_packet_unref(pkt.get());
        } else {
            TInputStream& ist =
                *inputStreams_[static_cast<size_t>(file.IstIndex + pkt->stream_index)];
            const AVRational tb = ist.Stream->time_base;
            if (file.TsOffsetUs != 0) {
                // The offset is kept in microseconds and moved into the stream's time base:
                // 2,000,000 µs at 1/90000 is 180,000 ticks.
                const int64_t offset = av_rescale_q(file.TsOffsetUs, AV_TIME_BASE_Q, tb);
                if (pkt->dts != AV_NOPTS_VALUE)
                    pkt->dts += offset;
                if (pkt->pts != AV_NOPTS_VALUE)
                    pkt->pts += offset;
            }
            // A scale of zero, as for indexes beyond kMaxStreams, means no scaling. Otherwise dts
            // 1000 × 1.5 gives 1500.
            const double scale =
                pkt->stream_index < kMaxStreams ? file.TsScale[pkt->stream_index] : 0.0;
            if (scale != 0) {
                if (pkt->dts != AV_NOPTS_VALUE)
                    pkt->dts = std::llround(pkt->dts * scale);
                if (pkt->pts != AV_NOPTS_VALUE)
                    pkt->pts = std::llround(pkt->pts * scale);
            }
            // Formats with discontinuous timestamps (MPEG transport and program streams) may
            // jump; a jump beyond the threshold moves the file's offset so the output stays
            // continuous.
            if (pkt->dts != AV_NOPTS_VALUE && ist.NextPts != AV_NOPTS_VALUE &&
                (file.Ctx->iformat->flags & AVFMT_TS_DISCONT) && !Pending.copyTimestamps) {
                const int64_t dtsUs = av_rescale_q(pkt->dts, tb, AV_TIME_BASE_Q);
                const int64_t delta = dtsUs - ist.NextPts;
                // The offset is also shifted when the dts is more than 1 µs behind the current
                // time. Example: NextPts 10 s, dts 50 s and threshold 10 s give delta 40 s. The
                // file offset drops by 40 s, so later packets of every stream in this file shift
                // too.
                if (std::llabs(delta) > Pending.dtsDeltaThresholdSec * AV_TIME_BASE ||
                    dtsUs + 1 < ist.Pts) {
                    file.TsOffsetUs -= delta;
                    const int64_t d = av_rescale_q(delta, AV_TIME_BASE_Q, tb);
                    pkt->dts -= d;
                    if (pkt->pts != AV_NOPTS_VALUE)
                        pkt->pts -= d;
                    if (Pending.jobLogLevel > 2)
                        LogComponentFmt(this, llVerbose,
                                        "timestamp discontinuity %d, new offset= %d",
                                        static_cast<int>(delta), static_cast<int>(file.TsOffsetUs));
                }
            }
            // Packets without pts always pass. The stream is then left out by ChooseNextFile.
            if (recordingEndUs != std::numeric_limits<int64_t>::max() &&
                pkt->pts != AV_NOPTS_VALUE &&
                av_rescale_q(pkt->pts, tb, AV_TIME_BASE_Q) >= recordingEndUs) {
                ist.PastRecordingTime = true;
                av_packet_unref(pkt.get());
            } else {
                // On a decoding error, `continue` also skips this turn's progress report.
                const bool ok = ProcessInputPacket(ist, pkt.get());
                av_packet_unref(pkt.get());
                if (!ok) {
                    const std::string msg =
                        StrFormat("Error while decoding stream #%d.%d (%s)", ist.FileIndex,
                                  ist.Index, KindName(ist.Stream->codecpar->codec_type));
                    if (Pending.exitOnError)
                        throw FFmpegException(msg);
                    if (Pending.jobLogLevel >= 0)
                        LogComponent(this, llVerbose, msg);
                    continue;
                }
            }
        }
        const int64_t now = NowUs();
        // NowUs and lastReportUs_ share one clock, so the report comes at most once per
        // ProgressInterval.
        if (now - lastReportUs_ > ProgressInterval) {
            lastReportUs_ = now;
            ProgressReport(f, false);
        }
    }
}

// One packet of an input stream; null drains the stream. False on a decoding error.
bool TCustomFFmpeg::ProcessInputPacket(TInputStream& ist, AVPacket* pkt) {
    const AVRational tb = ist.Stream->time_base;
    const AVCodecParameters* par = ist.Stream->codecpar;
    // On the first packet the prediction starts from the current time.
    if (ist.NextPts == AV_NOPTS_VALUE)
        ist.NextPts = ist.Pts;
    if (pkt != nullptr) {
        // A packet with dts resets both times. Without one, the packet takes the predicted time.
        if (pkt->dts != AV_NOPTS_VALUE)
            ist.NextPts = ist.Pts = av_rescale_q(pkt->dts, tb, AV_TIME_BASE_Q);
        else
            ist.Pts = ist.NextPts;
        if (!ist.DecodingNeeded) {
            // Nothing decodes this stream: its time advances by what one packet holds.
            if (pkt->duration > 0) {
                // A 1024-sample audio frame at 48 kHz adds 21,333 µs. Video at 25 fps adds 40,000
                // µs per packet.
                ist.NextPts += av_rescale_q(pkt->duration, tb, AV_TIME_BASE_Q);
            } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
                if (par->frame_size > 0 && par->sample_rate > 0)
                    ist.NextPts += av_rescale(par->frame_size, AV_TIME_BASE, par->sample_rate);
            } else if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
                const AVRational rate = av_guess_frame_rate(nullptr, ist.Stream, nullptr);
                if (rate.num > 0 && rate.den > 0)
                    ist.NextPts += av_rescale_q(1, av_inv_q(rate), AV_TIME_BASE_Q);
            }
        }
        // Stream copies of this stream take the packet as it was read.
        if (Pending.startTimeUs == 0 || ist.Pts >= Pending.startTimeUs) {
            // Packets before the start time are not copied; a start time of 0 turns the check off.
            // `self` is the stream's index in inputStreams_, the same numbering as SourceIndex.
            const int self = inputFiles_[static_cast<size_t>(ist.FileIndex)].IstIndex + ist.Index;
            for (TOutputStream* ost : outputStreams_)
                if (ost->SourceIndex == self && !ost->EncodingNeeded)
                    CopyPacket(*ost, ist, pkt);
        }
    }
    // Copy-only streams just wait for real time; a null packet succeeds here.
    if (!ist.DecodingNeeded) {
        WaitForRealTime(ist);
        return true;
    }
    // Subtitles take their own path: a packet is decoded, and null drains what is held.
    if (par->codec_type == AVMEDIA_TYPE_SUBTITLE) {
        if (pkt == nullptr) {
            DrainSubtitles(ist);
            return true;
        }
        return DecodeSubtitle(ist, pkt) >= 0;
    }
    AVCodecContext* dec = ist.Dec.get();
    if (dec == nullptr)
        return true;
    if (!ist.Frame)
        ist.Frame = avp::MakeFrame();
    // The end is sent only once; later drains find DecoderFlushed and return at once.
    if (pkt == nullptr) {
        if (ist.DecoderFlushed)
            return true;
        ist.DecoderFlushed = true;
    }
    // Feed the packet; a decoder that is full gives out frames first and takes it then.
    int frames = 0;
    // EAGAIN on sending means the decoder is full. Its frames are taken out, then the same packet
    // is sent again. AVERROR_EOF from an already drained decoder is tolerated.
    for (;;) {
        const int sent = avcodec_send_packet(dec, pkt);
        if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_EOF)
            return false;
        for (;;) {
            const int ret = avcodec_receive_frame(dec, ist.Frame.get());
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
                break;
            if (ret < 0)
                return false;
            // The warning comes on the second frame of one video packet: once per stream at log
            // level 1, every time above that.
            if (++frames == 2 && pkt != nullptr && par->codec_type == AVMEDIA_TYPE_VIDEO &&
                ((!ist.MultiFrameWarned && Pending.jobLogLevel > 0) || Pending.jobLogLevel > 1)) {
                LogComponentFmt(this, llError, "Multiple frames in a packet from stream %d",
                                pkt->stream_index);
                ist.MultiFrameWarned = true;
            }
            HandleDecodedFrame(ist, ist.Frame.get());
            // Unref lets ist.Frame be reused for the next frame.
            av_frame_unref(ist.Frame.get());
        }
        if (sent != AVERROR(EAGAIN))
            return true;
    }
}

// Stream copy of one packet: the same data (shared, not copied) with the output's timestamps.
void TCustomFFmpeg::CopyPacket(TOutputStream& ost, TInputStream& ist, const AVPacket* pkt) {
    // A copy starts at a key frame: what comes before cannot be decoded without its reference.
    if (ost.FrameNumber == 0 && !(pkt->flags & AV_PKT_FLAG_KEY) && !Pending.copyInitialNonKeyFrames)
        return;
    // Sizes feed the final summary. They are counted even if the write below throws.
    if (ost.Kind == AVMEDIA_TYPE_VIDEO) {
        videoSize_ += pkt->size;
        ost.SyncOpts++;
    } else if (ost.Kind == AVMEDIA_TYPE_AUDIO) {
        audioSize_ += pkt->size;
    } else {
        otherSize_ += pkt->size;
    }
    // Allocated once and reused. av_packet_ref shares the input's buffer instead of copying it.
    if (!copyPacket_) {
        copyPacket_ = avp::MakePacket();
        if (!copyPacket_)
            throw FFmpegException("av_packet_alloc failed");
    }
    AVPacket* out = copyPacket_.get();
    const int ret = av_packet_ref(out, pkt);
    if (ret < 0)
        throw FFmpegException(LibraryErrorText("av_packet_ref", ret));
    const AVRational inTb = ist.Stream->time_base;
    const AVRational outTb = ost.Stream->time_base;
    // Output times are moved back by the start time. Start 10 s in 1/1000 is 10,000; pts 900,000
    // in 1/90000 is 10,000, so the output pts is 0.
    const int64_t startOut = av_rescale_q(Pending.startTimeUs, AV_TIME_BASE_Q, outTb);
    out->pts = pkt->pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE
                                          : av_rescale_q(pkt->pts, inTb, outTb) - startOut;
    // A missing dts is replaced by the stream's current time.
    out->dts = (pkt->dts == AV_NOPTS_VALUE ? av_rescale_q(ist.Pts, AV_TIME_BASE_Q, outTb)
                                           : av_rescale_q(pkt->dts, inTb, outTb)) -
               startOut;
    out->duration = av_rescale_q(pkt->duration, inTb, outTb);
    // The input's byte position means nothing in the output file.
    out->pos = -1;
    WritePacket(ost, out);
    av_packet_unref(out);
    // Counted only for written packets, so the key-frame check above holds until the first key
    // packet.
    ost.FrameNumber++;
}

// Reading at the input's own pace: waits until the wall clock has caught up with the stream.
void TCustomFFmpeg::WaitForRealTime(const TInputStream& ist) const {
    if (!Pending.readRealTime)
        return;
    // Example: Pts 5,000,000 µs with 4,200,000 µs elapsed since StartUs sleeps 800 ms. A lead of 1
    // ms or less sleeps not at all.
    const int64_t aheadUs = ist.Pts - (NowUs() - ist.StartUs);
    if (aheadUs > 1000)
        std::this_thread::sleep_for(std::chrono::milliseconds(aheadUs / 1000));
}

// 16-bit samples: (sample × volume + 128) >> 8, clipped. Other sample formats are scaled by the
// same factor and clipped to their range.
void TCustomFFmpeg::ScaleVolume(AVFrame* frame) const {
    // 256 is unity gain: sample 1000 at volume 512 gives (512,000 + 128) >> 8 = 2000.
    const int volume = Pending.audioVolume;
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const bool planar = av_sample_fmt_is_planar(format);
    // Planar audio has one plane per channel with nb_samples each; packed audio has one plane
    // holding samples × channels.
    const int planes = planar ? frame->ch_layout.nb_channels : 1;
    const int count = frame->nb_samples * (planar ? 1 : frame->ch_layout.nb_channels);
    const double factor = volume / 256.0;
    for (int p = 0; p < planes; ++p) {
        uint8_t* data = frame->extended_data[p];
        switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_S16: {
            auto* s = reinterpret_cast<int16_t*>(data);
            for (int i = 0; i < count; ++i)
                s[i] = static_cast<int16_t>(std::clamp((s[i] * volume + 128) >> 8, -32768, 32767));
            break;
        }
        case AV_SAMPLE_FMT_S32: {
            // 64-bit products keep s × volume from overflowing before the clip.
            auto* s = reinterpret_cast<int32_t*>(data);
            for (int i = 0; i < count; ++i)
                s[i] = static_cast<int32_t>(std::clamp<int64_t>(
                    (static_cast<int64_t>(s[i]) * volume + 128) >> 8,
                    std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
            break;
        }
        case AV_SAMPLE_FMT_FLT: {
            auto* s = reinterpret_cast<float*>(data);
            for (int i = 0; i < count; ++i)
                s[i] = std::clamp(static_cast<float>(s[i] * factor), -1.0f, 1.0f);
            break;
        }
        case AV_SAMPLE_FMT_DBL: {
            auto* s = reinterpret_cast<double*>(data);
            for (int i = 0; i < count; ++i)
                s[i] = std::clamp(s[i] * factor, -1.0, 1.0);
            break;
        }
        case AV_SAMPLE_FMT_U8: {
            // Unsigned 8-bit is centred on 128: 200 at volume 128 gives ((72 × 128 + 128) >> 8) +
            // 128 = 164.
            for (int i = 0; i < count; ++i)
                data[i] = static_cast<uint8_t>(
                    std::clamp((((data[i] - 128) * volume + 128) >> 8) + 128, 0, 255));
            break;
        }
        default:
            // Unknown formats are left unchanged.
            return;
        }
    }
}

void TCustomFFmpeg::HandleDecodedFrame(TInputStream& ist, AVFrame* frame) {
    const AVMediaType kind = ist.Stream->codecpar->codec_type;
    // The decoder's best-effort time is preferred; without it the predicted time is used.
    if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
        ist.Pts = av_rescale_q(frame->best_effort_timestamp, ist.Stream->time_base, AV_TIME_BASE_Q);
    else if (ist.NextPts != AV_NOPTS_VALUE)
        ist.Pts = ist.NextPts;
    if (kind == AVMEDIA_TYPE_AUDIO) {
        if (frame->sample_rate > 0)
            ist.NextPts = ist.Pts + av_rescale(frame->nb_samples, AV_TIME_BASE, frame->sample_rate);
        if (Pending.audioVolume != 256) {
            // The decoder's buffers may be shared, so the frame is made writable before it is
            // scaled in place.
            if (av_frame_make_writable(frame) < 0)
                throw FFmpegException("Out of memory in do_audio_out");
            ScaleVolume(frame);
        }
    } else if (kind == AVMEDIA_TYPE_VIDEO) {
        AVRational rate = ist.Dec->framerate;
        // Without a usable rate from the decoder or the stream, NextPts is left as it was.
        if (rate.num <= 0 || rate.den <= 0)
            rate = av_guess_frame_rate(nullptr, ist.Stream, nullptr);
        if (rate.num > 0 && rate.den > 0)
            ist.NextPts = ist.Pts + av_rescale_q(2 + frame->repeat_pict, av_inv_q(rate),
                                                 AVRational{1, 2 * AV_TIME_BASE});
        ist.Quality = frame->quality;
        // The hooks may hand back a different frame; that one goes to the outputs.
        frame = hooks_.PreProcess(frame, ist.Pts, Pending.deinterlace, hookCallback_);
    }
    WaitForRealTime(ist);
    // Frames before the start time are still decoded, since later frames may refer to them, but
    // are not sent out.
    if (Pending.startTimeUs != 0 && ist.Pts < Pending.startTimeUs)
        return;
    const int self = inputFiles_[static_cast<size_t>(ist.FileIndex)].IstIndex + ist.Index;
    for (TOutputStream* ost : outputStreams_) {
        if (ost->SourceIndex != self || !ost->EncodingNeeded)
            continue;
        // Subtitles never reach here; they go through DecodeSubtitle.
        if (kind == AVMEDIA_TYPE_AUDIO)
            DoAudioOut(*ost, ist, frame);
        else if (kind == AVMEDIA_TYPE_VIDEO)
            OutputDecodedVideo(ist, *ost, frame);
        else
            throw FFmpegException("invalid codec_type");
    }
}

// A picture for one video output: straight to the video path, or through the stream's `vf`
// graph, whose every picture then goes to the video path at the graph's time.
void TCustomFFmpeg::OutputDecodedVideo(TInputStream& ist, TOutputStream& ost, AVFrame* frame) {
    if (!ost.Filter) {
        // Without a graph, a null frame (draining) has nothing to do.
        if (frame != nullptr)
            DoVideoOut(ost, ist, frame);
        return;
    }
    // A null frame tells the graph the end. AVERROR_EOF from a graph that has already ended is
    // accepted.
    int ret = ost.Filter->Push(frame);
    if (ret < 0 && ret != AVERROR_EOF)
        throw FFmpegException(LibraryErrorText("Error while filtering", ret));
    TVideoOutState& v = ost.Video;
    if (!v.FilterFrame)
        v.FilterFrame = avp::MakeFrame();
    // Every picture the graph has ready is taken. EAGAIN means it needs more input, EOF that it is
    // done; anything else throws.
    while ((ret = ost.Filter->Pull(v.FilterFrame.get())) >= 0) {
        if (v.FilterFrame->pts != AV_NOPTS_VALUE)
            ist.Pts =
                av_rescale_q(v.FilterFrame->pts, ost.Filter->OutputTimeBase(), AV_TIME_BASE_Q);
        DoVideoOut(ost, ist, v.FilterFrame.get());
        av_frame_unref(v.FilterFrame.get());
    }
    if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF)
        throw FFmpegException(LibraryErrorText("Error while filtering", ret));
}

void TCustomFFmpeg::DrainAll() {
    // Decoding errors while draining are only logged, even with exitOnError.
    for (auto& ist : inputStreams_) {
        if (!ist->DecodingNeeded)
            continue;
        if (!ProcessInputPacket(*ist, nullptr) && Pending.jobLogLevel >= 0)
            LogComponent(this, llVerbose,
                         StrFormat("Error while decoding stream #%d.%d (%s)", ist->FileIndex,
                                   ist->Index, KindName(ist->Stream->codecpar->codec_type)));
    }
    // For each output, its graph is emptied into the encoder first. Then the encoder is flushed,
    // then the bitstream filters, so each stage's last packets pass through the next. Stream
    // copies only get the bitstream filter flush.
    for (TOutputStream* ost : outputStreams_) {
        if (ost->EncodingNeeded && ost->Kind == AVMEDIA_TYPE_VIDEO && ost->Filter)
            OutputDecodedVideo(*inputStreams_[static_cast<size_t>(ost->SourceIndex)], *ost,
                               nullptr);
        if (ost->EncodingNeeded && ost->Enc)
            FlushEncoder(*ost);
        FlushBitstreamFilters(*ost);
    }
}

void TCustomFFmpeg::FlushEncoder(TOutputStream& ost) {
    // Only audio and video set the flag; the audio FIFO's remaining samples are encoded before the
    // end is sent.
    if (ost.EncoderFlushed)
        return;
    if (ost.Kind == AVMEDIA_TYPE_AUDIO)
        FlushAudioFifo(ost);
    else if (ost.Kind != AVMEDIA_TYPE_VIDEO)
        return; // subtitles hold nothing back
    ost.EncoderFlushed = true;
    EncodeAndWrite(ost, nullptr);
}

// Sends one frame (null: the end) to the encoder and writes every packet that comes out.
int64_t TCustomFFmpeg::EncodeAndWrite(TOutputStream& ost, AVFrame* frame) {
    if (!encPacket_)
        encPacket_ = avp::MakePacket();
    // With an encoder thread, the frame goes there instead.
    if (ost.EncoderThread)
        return EncodeOnThread(ost, frame);
    AVCodecContext* enc = ost.Enc.get();
    IExternalEncoder* external = ost.External.get();
    const char* failure =
        ost.Kind == AVMEDIA_TYPE_VIDEO ? "Video encoding failed" : "Audio encoding failed";
    AVPacket* pkt = encPacket_.get();
    int64_t bytes = 0;
    // EAGAIN on sending means packets must be taken out first; then the same frame is sent again.
    // An external encoder stands in for libavcodec when present.
    for (;;) {
        const int sent = external ? external->SendFrame(frame) : avcodec_send_frame(enc, frame);
        if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_EOF)
            throw FFmpegException(LibraryErrorText(failure, sent));
        for (;;) {
            const int ret =
                external ? external->ReceivePacket(pkt) : avcodec_receive_packet(enc, pkt);
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
                break;
            if (ret < 0)
                throw FFmpegException(LibraryErrorText(failure, ret));
            bytes += WriteEncodedPacket(ost, pkt);
        }
        if (sent != AVERROR(EAGAIN))
            return bytes;
    }
}

// The frame goes to the stream's encoder thread; what that has finished meanwhile is written.
// At the end (null) everything still coming is waited for.
int64_t TCustomFFmpeg::EncodeOnThread(TOutputStream& ost, AVFrame* frame) {
    TEncoderThread& thread = *ost.EncoderThread;
    AVPacket* pkt = encPacket_.get();
    int64_t bytes = 0;
    // A failed send skips receiving. Receive waits for all remaining packets only at the end (null
    // frame); it returns 0 when nothing more is ready.
    int ret = thread.Send(frame);
    while (ret >= 0 && (ret = thread.Receive(pkt, frame == nullptr)) > 0)
        bytes += WriteEncodedPacket(ost, pkt);
    if (ret < 0)
        throw FFmpegException(LibraryErrorText(
            ost.Kind == AVMEDIA_TYPE_VIDEO ? "Video encoding failed" : "Audio encoding failed",
            ret));
    return bytes;
}

int64_t TCustomFFmpeg::WriteEncodedPacket(TOutputStream& ost, AVPacket* pkt) {
    // The size is kept before WritePacket takes the packet's data.
    const int64_t bytes = pkt->size;
    if (ost.Kind == AVMEDIA_TYPE_VIDEO) {
        videoSize_ += pkt->size;
        TVideoOutState& v = ost.Video;
        size_t statsSize = 0;
        // quality (32 bits), picture type (8), error count (8), 2 reserved, errors (64)
        if (const uint8_t* stats =
                av_packet_get_side_data(pkt, AV_PKT_DATA_QUALITY_STATS, &statsSize);
            stats && statsSize >= 6) {
            ost.LastQuality = static_cast<int>(AV_RL32(stats));
            v.LastPictType = stats[4];
            const int errors = std::min<int>(stats[5], 3);
            v.HasError = errors > 0 && statsSize >= 8 + 8 * static_cast<size_t>(errors);
            for (int i = 0; v.HasError && i < errors; ++i)
                v.LastError[i] = AV_RL64(stats + 8 + 8 * i);
        }
        if (pkt->duration == 0)
            pkt->duration = 1; // one frame in the encoder's 1/rate time base
        // The first pass's statistics of this packet (never on an encoder thread).
        if (ost.PassLog && ost.Enc->stats_out)
            std::fprintf(ost.PassLog, "%s", ost.Enc->stats_out);
    } else {
        audioSize_ += pkt->size;
    }
    // Encoder time base to stream time base, as the muxer expects.
    av_packet_rescale_ts(pkt, ost.Enc->time_base, ost.Stream->time_base);
    WritePacket(ost, pkt);
    return bytes;
}

// Through the stream's bitstream filters, then interleaved into the file. Takes the packet's data.
void TCustomFFmpeg::WritePacket(TOutputStream& ost, AVPacket* pkt) {
    AVFormatContext* oc = outputFiles_[static_cast<size_t>(ost.FileIndex)].Ctx.get();
    auto mux = [&](AVPacket* p) {
        p->stream_index = ost.Stream->index;
        // NextTimeUs only moves forward, to the packet's end; ChooseNextFile uses it. pts 90,000
        // with duration 3000 at 1/90000 gives 1,033,333 µs.
        const int64_t ts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
        if (ts != AV_NOPTS_VALUE) {
            const int64_t endUs =
                av_rescale_q(ts + p->duration, ost.Stream->time_base, AV_TIME_BASE_Q);
            if (endUs > ost.NextTimeUs)
                ost.NextTimeUs = endUs;
        }
        const int ret = av_interleaved_write_frame(oc, p);
        if (ret < 0)
            throw FFmpegException(LibraryErrorText("av_interleaved_write_frame()", ret));
    };
    if (ost.Bsfs.empty()) {
        mux(pkt);
        return;
    }
    // Each filter may hold packets back or give several; the chain is walked depth first.
    std::function<void(size_t, AVPacket*)> filter = [&](size_t i, AVPacket* in) {
        if (i == ost.Bsfs.size()) {
            mux(in);
            return;
        }
        AVBSFContext* bsf = ost.Bsfs[i].get();
        int ret = av_bsf_send_packet(bsf, in);
        // Each level has its own packet, so the recursion does not overwrite the one its caller is
        // still reading.
        avp::PacketPtr out = avp::MakePacket();
        while (ret >= 0) {
            // A failed send or receive leaves the loop for the error below. The error throws with
            // exitOnError; otherwise it is logged and the packet is lost.
            ret = av_bsf_receive_packet(bsf, out.get());
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
                return;
            if (ret >= 0)
                filter(i + 1, out.get());
        }
        const std::string msg =
            StrFormat("%s failed for stream %d, codec %s", bsf->filter->name, ost.Stream->index,
                      ost.Enc ? avcodec_get_name(ost.Enc->codec_id) : "copy");
        if (Pending.exitOnError)
            throw FFmpegException(LibraryErrorText(msg, ret));
        LogComponent(this, llError, LibraryErrorText(msg, ret));
    };
    filter(0, pkt);
}

// At the end: what the stream's bitstream filters still hold.
void TCustomFFmpeg::FlushBitstreamFilters(TOutputStream& ost) {
    if (ost.Bsfs.empty())
        return;
    AVFormatContext* oc = outputFiles_[static_cast<size_t>(ost.FileIndex)].Ctx.get();
    avp::PacketPtr out = avp::MakePacket();
    if (!out)
        throw FFmpegException("av_packet_alloc failed");
    // Each filter is told the end after the one before it has given out everything.
    for (size_t i = 0; i < ost.Bsfs.size(); ++i) {
        // A filter that refuses the end is skipped.
        if (av_bsf_send_packet(ost.Bsfs[i].get(), nullptr) < 0)
            continue;
        while (av_bsf_receive_packet(ost.Bsfs[i].get(), out.get()) >= 0) {
            if (i + 1 < ost.Bsfs.size()) {
                // Packets of an inner filter go to the next one and are taken out at its own turn;
                // a refused packet is dropped.
                if (av_bsf_send_packet(ost.Bsfs[i + 1].get(), out.get()) < 0)
                    av_packet_unref(out.get());
                continue;
            }
            // The last filter's packets go straight to the muxer, so NextTimeUs is not moved here.
            out->stream_index = ost.Stream->index;
            const int ret = av_interleaved_write_frame(oc, out.get());
            if (ret < 0)
                throw FFmpegException(LibraryErrorText("av_interleaved_write_frame()", ret));
        }
    }
}

void TCustomFFmpeg::WriteTrailers() {
    for (size_t f = 0; f < outputFiles_.size(); ++f) {
        TOutputFile& file = outputFiles_[f];
        // Only files with a header get a trailer. The flag is cleared first, so a second call does
        // not write one again.
        if (!file.HeaderWritten)
            continue;
        file.HeaderWritten = false;
        const int ret = av_write_trailer(file.Ctx.get());
        if (ret < 0)
            throw FFmpegException(LibraryErrorText(file.FileName, ret));
    }
}
