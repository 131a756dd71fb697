// The progress report: the status line, the values handed to the progress callback, and at the
// end the summary of what was written.

#include "custom_ffmpeg.h"
#include "ff_logger.h"
#include "job_util.h"
#include "str_format.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace {

// Quantisers of the status lines of every job since the program started.
std::atomic<int> gQpHistogram[52];

// Counts the quantiser and gives the histogram: one hexadecimal digit per quantiser 0-31, the
// base-2 logarithm of its count + 1.
std::string QuantiserHistogram(int qp) {
    if (qp >= 0 && qp < 52)
        gQpHistogram[qp].fetch_add(1, std::memory_order_relaxed);
    std::string digits;
    for (int j = 0; j < 32; ++j)
        digits += StrFormat(
            "%X", static_cast<int>(std::lrint(std::log2(gQpHistogram[j].load() + 1))) & 15);
    return digits;
}

double Psnr(double error) {
    return -10.0 * std::log10(error);
}

} // namespace

// "PSNR=" with Y, U, V and all three: of the last picture, or in the last report of everything
// the encoder made.
std::string TCustomFFmpeg::PsnrText(const TOutputStream& ost, int frameNumber, bool last) const {
    const AVCodecContext* enc = ost.Enc.get();
    const TVideoOutState& v = ost.Video;
    if (!last && !v.HasError)
        return "";
    std::string text = "PSNR=";
    double errorSum = 0, scaleSum = 0;
    for (int j = 0; j < 3; ++j) {
        const double error = static_cast<double>(last ? enc->error[j] : v.LastError[j]);
        double scale = static_cast<double>(enc->width) * enc->height * 255.0 * 255.0;
        if (last)
            scale *= frameNumber;
        if (j)
            scale /= 4;
        errorSum += error;
        scaleSum += scale;
        text += StrFormat("%c:%2.2f ", "YUV"[j], Psnr(error / scale));
    }
    text += StrFormat("*:%2.2f ", Psnr(errorSum / scaleSum));
    return text;
}

void TCustomFFmpeg::ProgressReport(int fileIndex, bool last) {
    int64_t totalSize = 0;
    if (!outputFiles_.empty() && outputFiles_[0].Ctx && outputFiles_[0].Ctx->pb) {
        AVIOContext* pb = outputFiles_[0].Ctx->pb;
        totalSize = avio_size(pb);
        if (totalSize < 0)
            totalSize = avio_tell(pb);
    }

    TJobProgress values;
    values.FileIndex = last ? -1 : fileIndex;
    std::string line;
    bool firstVideo = true;
    for (TOutputStream* ost : outputStreams_) {
        if (ost->Kind != AVMEDIA_TYPE_VIDEO || !ost->Started)
            continue;
        const float q =
            ost->EncodingNeeded ? static_cast<float>(ost->LastQuality) / FF_QP2LAMBDA : -1.0f;
        if (!firstVideo) {
            line += StrFormat("q=%2.1f ", q);
            continue;
        }
        firstVideo = false;
        const int frameNumber = ost->FrameNumber;
        if (frameNumber < 1)
            return; // nothing to tell before the first picture
        const double elapsed = static_cast<double>(NowUs() - startTimeUs_) / AV_TIME_BASE;
        const int fps = elapsed > 1 ? static_cast<int>(std::lround(frameNumber / elapsed)) : 0;
        line += StrFormat("frame=%5d fps=%3d q=%3.1f ", frameNumber, fps, q);
        if (last)
            line += "L";
        if (Pending.quantiserHistogram && ost->EncodingNeeded)
            line += QuantiserHistogram(static_cast<int>(std::lrintf(q)));
        if (ost->EncodingNeeded && ost->Enc && (ost->Enc->flags & AV_CODEC_FLAG_PSNR))
            line += PsnrText(*ost, frameNumber, last);
        values.FrameNumber = frameNumber;
        values.FPS = fps;
        values.Quality = q;
    }

    // The least time any output stream has reached.
    int64_t currentUs = std::numeric_limits<int64_t>::max();
    for (TOutputStream* ost : outputStreams_)
        if (ost->NextTimeUs > 0 && ost->NextTimeUs < currentUs)
            currentUs = ost->NextTimeUs;
    const bool anyTime = currentUs != std::numeric_limits<int64_t>::max();
    double timeSec = anyTime ? static_cast<double>(currentUs) / AV_TIME_BASE : 1e10;
    if (timeSec < 0.01)
        timeSec = 0.01;

    if (OnProgress || Pending.jobLogLevel > 0 || last) {
        const double bitrate = static_cast<double>(totalSize) * 8 / timeSec / 1000;
        line += StrFormat("size=%8.0fkB time=%0.2f bitrate=%6.1fkbits/s",
                          static_cast<double>(totalSize) / 1024, timeSec, bitrate);
        if (dupFrames_ || dropFrames_)
            line += StrFormat(" dup=%d drop=%d", dupFrames_, dropFrames_);
        if (OnProgress) {
            if (dupOrDropSinceReport_ && Pending.jobLogLevel >= 0)
                LogComponent(this, llVerbose, line);
            dupOrDropSinceReport_ = false;
            values.TotalDuration = totalDuration_;
            // Before any output exists the converted time is 0, not the status line's 1e10 s.
            // A stream that starts late would pull the least time back: what was reported stays.
            reportedTimeUs_ = std::max(reportedTimeUs_, anyTime ? currentUs : 0);
            values.CurrentDuration = reportedTimeUs_;
            values.TotalSize = totalSize;
            values.BitRate = static_cast<float>(bitrate);
            OnProgress(this, values);
        } else if (Pending.jobLogLevel >= 0) {
            LogComponent(this, llVerbose, line);
        }
    }
    if (last && Pending.jobLogLevel >= 0)
        LogSummary(totalSize);
}

void TCustomFFmpeg::LogSummary(int64_t totalSize) {
    const double sum = static_cast<double>(videoSize_ + audioSize_ + extraSize_);
    const double overhead = sum > 0 ? (static_cast<double>(totalSize) - sum) * 100.0 / sum : 0.0;
    LogComponentFmt(this, llVerbose,
                    "video:%1.0fkB audio:%1.0fkB global headers:%1.0fkB muxing overhead %f%%",
                    static_cast<double>(videoSize_) / 1024, static_cast<double>(audioSize_) / 1024,
                    static_cast<double>(extraSize_) / 1024, overhead);
}
