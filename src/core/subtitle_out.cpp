// The subtitle path: decoded subtitles encoded again for the output stream.

#include "custom_ffmpeg.h"
#include "ff_logger.h"
#include "ffmpeg_exception.h"

namespace {
// Room for one encoded subtitle.
constexpr size_t kSubtitleBufferSize = 1024 * 1024;
} // namespace

// Returns a negative value on a decode error, 0 when no subtitle came out, and 1 when one was
// decoded and passed on.
int TCustomFFmpeg::DecodeSubtitle(TInputStream& ist, AVPacket* pkt) {
    AVSubtitle sub{};
    int got = 0;
    const int ret = avcodec_decode_subtitle2(ist.Dec.get(), &sub, &got, pkt);
    if (ret < 0)
        return ret;
    if (!got)
        return 0;
    // The pts comes from the subtitle itself (already in microseconds) or, failing that, from the
    // packet rescaled to microseconds. ist.Pts changes only when one of them is known.
    int64_t pts = AV_NOPTS_VALUE;
    if (sub.pts != AV_NOPTS_VALUE)
        pts = sub.pts;
    else if (pkt->pts != AV_NOPTS_VALUE)
        pts = av_rescale_q(pkt->pts, ist.Stream->time_base, AV_TIME_BASE_Q);
    if (pts != AV_NOPTS_VALUE)
        ist.Pts = pts;
    // The stream's flat-table index, compared with each output's SourceIndex to find the streams
    // it feeds.
    const int self = inputFiles_[static_cast<size_t>(ist.FileIndex)].IstIndex + ist.Index;
    try {
        // Subtitles before the start time are decoded but not encoded. A start time of 0 lets all
        // of them through.
        if (Pending.startTimeUs == 0 || ist.Pts >= Pending.startTimeUs)
            for (TOutputStream* ost : outputStreams_)
                if (ost->SourceIndex == self && ost->EncodingNeeded)
                    DoSubtitleOut(*ost, ist, sub, pts);
    } catch (...) {
        avsubtitle_free(&sub);
        throw;
    }
    avsubtitle_free(&sub);
    return 1;
}

// Decoders that hold subtitles back give them out for empty packets at the end.
void TCustomFFmpeg::DrainSubtitles(TInputStream& ist) {
    if (!ist.Dec || ist.DecoderFlushed)
        return;
    // Set before the capability check, so the drain runs at most once per stream even for decoders
    // that hold nothing back.
    ist.DecoderFlushed = true;
    if (!(ist.Dec->codec->capabilities & AV_CODEC_CAP_DELAY))
        return;
    avp::PacketPtr empty = avp::MakePacket();
    if (!empty)
        return;
    // Feeds empty packets until a call yields no subtitle or fails.
    while (DecodeSubtitle(ist, empty.get()) > 0) {
    }
}

void TCustomFFmpeg::DoSubtitleOut(TOutputStream& ost, TInputStream& /*ist*/, const AVSubtitle& sub,
                                  int64_t pts) {
    if (pts == AV_NOPTS_VALUE) {
        if (Pending.exitOnError)
            throw FFmpegException("Subtitle packets must have a pts");
        LogComponent(this, llError, "Subtitle packets must have a pts");
        return;
    }
    AVCodecContext* enc = ost.Enc.get();
    // Each job has its own buffer: jobs run in parallel threads.
    if (subtitleBuffer_.empty())
        subtitleBuffer_.resize(kSubtitleBufferSize);
    const bool dvb = enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE;
    // DVB subtitles are encoded twice: once to show them and once, with no rects, to clear them.
    const int times = dvb ? 2 : 1;
    for (int i = 0; i < times; ++i) {
        AVSubtitle copy = sub;
        // The time is taken relative to the start of conversion, in microseconds. For example, pts
        // 5000000, start_display_time 500 ms and a start time of 2000000 give 3500000. The display
        // window is then shifted so it starts at 0.
        copy.pts = pts + static_cast<int64_t>(sub.start_display_time) * 1000 - Pending.startTimeUs;
        copy.end_display_time -= copy.start_display_time;
        copy.start_display_time = 0;
        if (dvb && i == 1)
            copy.num_rects = 0; // the second one clears the screen
        const int size = avcodec_encode_subtitle(enc, subtitleBuffer_.data(),
                                                 static_cast<int>(subtitleBuffer_.size()), &copy);
        if (size < 0)
            throw FFmpegException("Subtitle encoding failed");
        avp::PacketPtr pkt = avp::MakePacket();
        if (!pkt || av_new_packet(pkt.get(), size) < 0)
            throw FFmpegException("Subtitle encoding failed");
        std::copy_n(subtitleBuffer_.data(), size, pkt->data);
        const AVRational tb = ost.Stream->time_base;
        pkt->pts = av_rescale_q(copy.pts, AV_TIME_BASE_Q, tb);
        pkt->duration = av_rescale_q(copy.end_display_time, AVRational{1, 1000}, tb);
        if (dvb)
            // The first shows at the subtitle's time, the second clears at its end.
            pkt->pts += av_rescale_q(
                90 * static_cast<int64_t>(i == 0 ? copy.start_display_time : copy.end_display_time),
                AVRational{1, 90000}, tb);
        pkt->dts = pkt->pts;
        // otherSize_ adds up the encoded bytes of these packets.
        otherSize_ += size;
        ost.FrameNumber++;
        WritePacket(ost, pkt.get());
    }
}
