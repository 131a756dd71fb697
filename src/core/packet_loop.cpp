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

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

namespace {

// Frame limit of a kind (`vframes`, `aframes`, `dframes`).
int MaxFramesOf(const TOptionState& p, AVMediaType kind) {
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

constexpr int kNoFile = -1;
constexpr int kFrameLimitReached = -2;

} // namespace

double TCustomFFmpeg::SyncTimeSec(const TOutputStream& ost) const {
    const TInputStream* sync = ost.SyncInput;
    return static_cast<double>(sync->Pts - Pending.startTimeUs) / AV_TIME_BASE;
}

// The file whose output is furthest behind (or, with input sync, whose input is).
int TCustomFFmpeg::ChooseNextFile() {
    int64_t minInput = std::numeric_limits<int64_t>::max();
    int64_t minOutput = std::numeric_limits<int64_t>::max();
    int fileIn = kNoFile, fileOut = kNoFile;
    for (TOutputStream* ost : outputStreams_) {
        const TInputStream& ist = *inputStreams_[static_cast<size_t>(ost->SourceIndex)];
        const TInputFile& file = inputFiles_[static_cast<size_t>(ist.FileIndex)];
        if (ist.PastRecordingTime || file.TryAgain)
            continue;
        if (!file.EofReached) {
            if (ist.Pts < minInput) {
                minInput = ist.Pts;
                fileIn = ist.FileIndex;
            }
            if (ost->NextTimeUs < minOutput) {
                minOutput = ost->NextTimeUs;
                fileOut = ist.FileIndex;
            }
        }
        if (ost->FrameNumber >= MaxFramesOf(Pending, ost->Kind))
            return kFrameLimitReached;
    }
    return Pending.inputSync ? fileIn : fileOut;
}

void TCustomFFmpeg::PacketLoop() {
    avp::PacketPtr pkt = avp::MakePacket();
    if (!pkt)
        throw FFmpegException("av_packet_alloc failed");
    const int64_t recordingEndUs = Pending.recordingTimeUs == std::numeric_limits<int64_t>::max()
                                       ? std::numeric_limits<int64_t>::max()
                                       : Pending.startTimeUs + Pending.recordingTimeUs;
    int tryAgainCount = 0;
    while (true) {
        WaitWhilePaused();
        if (stopRequested_)
            break;
        const int f = ChooseNextFile();
        if (f == kFrameLimitReached)
            break;
        if (f == kNoFile) {
            if (tryAgainCount == 0)
                break;
            for (TInputFile& file : inputFiles_)
                file.TryAgain = false;
            tryAgainCount = 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (Pending.fileSizeLimitBytes > 0 && !outputFiles_.empty() && outputFiles_[0].Ctx->pb &&
            avio_tell(outputFiles_[0].Ctx->pb) >= Pending.fileSizeLimitBytes)
            break;

        TInputFile& file = inputFiles_[static_cast<size_t>(f)];
        const int ret = av_read_frame(file.Ctx.get(), pkt.get());
        if (ret == AVERROR(EAGAIN)) {
            file.TryAgain = true;
            ++tryAgainCount;
            continue;
        }
        if (ret < 0) {
            file.EofReached = true;
            if (Pending.shortest)
                break;
            continue;
        }
        for (TInputFile& other : inputFiles_)
            other.TryAgain = false;
        tryAgainCount = 0;
        if (Pending.dumpPackets)
            av_pkt_dump_log2(nullptr, AV_LOG_DEBUG, pkt.get(), Pending.hexDump,
                             file.Ctx->streams[pkt->stream_index]);

        if (pkt->stream_index >= file.NbStreams ||
            inputStreams_[static_cast<size_t>(file.IstIndex + pkt->stream_index)]->Discard) {
            av_packet_unref(pkt.get());
        } else {
            TInputStream& ist =
                *inputStreams_[static_cast<size_t>(file.IstIndex + pkt->stream_index)];
            const AVRational tb = ist.Stream->time_base;
            if (file.TsOffsetUs != 0) {
                const int64_t offset = av_rescale_q(file.TsOffsetUs, AV_TIME_BASE_Q, tb);
                if (pkt->dts != AV_NOPTS_VALUE)
                    pkt->dts += offset;
                if (pkt->pts != AV_NOPTS_VALUE)
                    pkt->pts += offset;
            }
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
            if (recordingEndUs != std::numeric_limits<int64_t>::max() &&
                pkt->pts != AV_NOPTS_VALUE &&
                av_rescale_q(pkt->pts, tb, AV_TIME_BASE_Q) >= recordingEndUs) {
                ist.PastRecordingTime = true;
                av_packet_unref(pkt.get());
            } else {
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
        if (now - lastReportUs_ > ProgressInterval) {
            lastReportUs_ = now;
            ProgressReport(f, false);
        }
    }
}

// One packet of an input stream; null drains the stream. False on a decoding error.
bool TCustomFFmpeg::ProcessInputPacket(TInputStream& ist, AVPacket* pkt) {
    if (ist.NextPts == AV_NOPTS_VALUE)
        ist.NextPts = ist.Pts;
    if (!ist.DecodingNeeded)
        return true; // read for a stream copy; copying is set up with the stream's options
    if (ist.Stream->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE) {
        if (pkt == nullptr)
            return true;
        DecodeSubtitle(ist, pkt);
        return true;
    }
    AVCodecContext* dec = ist.Dec.get();
    if (dec == nullptr)
        return true;
    if (!ist.Frame)
        ist.Frame = avp::MakeFrame();
    if (pkt == nullptr) {
        if (ist.DecoderFlushed)
            return true;
        ist.DecoderFlushed = true;
    }
    // Feed the packet; a decoder that is full gives out frames first and takes it then.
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
            HandleDecodedFrame(ist, ist.Frame.get());
            av_frame_unref(ist.Frame.get());
        }
        if (sent != AVERROR(EAGAIN))
            return true;
    }
}

void TCustomFFmpeg::HandleDecodedFrame(TInputStream& ist, AVFrame* frame) {
    const AVMediaType kind = ist.Stream->codecpar->codec_type;
    if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
        ist.Pts = av_rescale_q(frame->best_effort_timestamp, ist.Stream->time_base, AV_TIME_BASE_Q);
    else if (ist.NextPts != AV_NOPTS_VALUE)
        ist.Pts = ist.NextPts;
    if (kind == AVMEDIA_TYPE_AUDIO) {
        if (frame->sample_rate > 0)
            ist.NextPts = ist.Pts + av_rescale(frame->nb_samples, AV_TIME_BASE, frame->sample_rate);
    } else if (kind == AVMEDIA_TYPE_VIDEO) {
        AVRational rate = ist.Dec->framerate;
        if (rate.num <= 0 || rate.den <= 0)
            rate = av_guess_frame_rate(nullptr, ist.Stream, nullptr);
        if (rate.num > 0 && rate.den > 0)
            ist.NextPts = ist.Pts + av_rescale_q(2 + frame->repeat_pict, av_inv_q(rate),
                                                 AVRational{1, 2 * AV_TIME_BASE});
        ist.Quality = frame->quality;
    }
    if (Pending.startTimeUs != 0 && ist.Pts < Pending.startTimeUs)
        return;
    const int self = ist.FileIndex >= 0
                         ? inputFiles_[static_cast<size_t>(ist.FileIndex)].IstIndex + ist.Index
                         : -1;
    for (TOutputStream* ost : outputStreams_) {
        if (ost->SourceIndex != self || !ost->EncodingNeeded)
            continue;
        if (kind == AVMEDIA_TYPE_AUDIO)
            DoAudioOut(*ost, ist, frame);
        else if (kind == AVMEDIA_TYPE_VIDEO)
            DoVideoOut(*ost, ist, frame);
    }
}

void TCustomFFmpeg::DrainAll() {
    for (auto& ist : inputStreams_) {
        if (!ist->Dec || !ist->DecodingNeeded)
            continue;
        if (!ProcessInputPacket(*ist, nullptr) && Pending.jobLogLevel >= 0)
            LogComponent(this, llVerbose,
                         StrFormat("Error while decoding stream #%d.%d (%s)", ist->FileIndex,
                                   ist->Index, KindName(ist->Stream->codecpar->codec_type)));
    }
    for (TOutputStream* ost : outputStreams_)
        if (ost->EncodingNeeded && ost->Enc)
            FlushEncoder(*ost);
}

void TCustomFFmpeg::FlushEncoder(TOutputStream& ost) {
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
void TCustomFFmpeg::EncodeAndWrite(TOutputStream& ost, AVFrame* frame) {
    AVCodecContext* enc = ost.Enc.get();
    const char* failure =
        ost.Kind == AVMEDIA_TYPE_AUDIO ? "Audio encoding failed" : "Video encoding failed";
    if (!encPacket_)
        encPacket_ = avp::MakePacket();
    AVPacket* pkt = encPacket_.get();
    for (;;) {
        const int sent = avcodec_send_frame(enc, frame);
        if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_EOF)
            throw FFmpegException(failure);
        for (;;) {
            const int ret = avcodec_receive_packet(enc, pkt);
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
                break;
            if (ret < 0)
                throw FFmpegException(failure);
            if (ost.Kind == AVMEDIA_TYPE_VIDEO) {
                videoSize_ += pkt->size;
                size_t statsSize = 0;
                if (const uint8_t* stats =
                        av_packet_get_side_data(pkt, AV_PKT_DATA_QUALITY_STATS, &statsSize);
                    stats && statsSize >= 4)
                    ost.LastQuality = static_cast<int>(AV_RL32(stats));
                if (pkt->duration == 0)
                    pkt->duration = 1; // one frame in the encoder's 1/rate time base
                if (ost.PassLog && enc->stats_out)
                    std::fprintf(ost.PassLog, "%s", enc->stats_out);
            } else {
                audioSize_ += pkt->size;
            }
            av_packet_rescale_ts(pkt, enc->time_base, ost.Stream->time_base);
            WritePacket(ost, pkt);
        }
        if (sent != AVERROR(EAGAIN))
            return;
    }
}

// Through the stream's bitstream filters, then interleaved into the file. Takes the packet's data.
void TCustomFFmpeg::WritePacket(TOutputStream& ost, AVPacket* pkt) {
    AVFormatContext* oc = outputFiles_[static_cast<size_t>(ost.FileIndex)].Ctx.get();
    auto mux = [&](AVPacket* p) {
        p->stream_index = ost.Stream->index;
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
        avp::PacketPtr out = avp::MakePacket();
        while (ret >= 0) {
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

void TCustomFFmpeg::WriteTrailers() {
    for (size_t f = 0; f < outputFiles_.size(); ++f) {
        TOutputFile& file = outputFiles_[f];
        if (!file.HeaderWritten)
            continue;
        file.HeaderWritten = false;
        const int ret = av_write_trailer(file.Ctx.get());
        if (ret < 0)
            throw FFmpegException(LibraryErrorText(file.FileName, ret));
    }
}
