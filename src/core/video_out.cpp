// The video path: how many times a decoded picture is written (frame-rate sync), the picture
// brought to the encoder's size and pixel format, and encoding.

#include "custom_ffmpeg.h"
#include "ff_logger.h"
#include "ffmpeg_exception.h"
#include "str_format.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>

void TCustomFFmpeg::DoVideoOut(TOutputStream& ost, TInputStream& ist, AVFrame* frame) {
    AVCodecContext* enc = ost.Enc.get();
    const AVFormatContext* oc = outputFiles_[static_cast<size_t>(ost.FileIndex)].Ctx.get();
    // Position of the picture in output frames.
    const double syncIpts = SyncTimeSec(ost) / av_q2d(enc->time_base);
    int64_t n = 1;
    const int method = Pending.videoSyncMethod;
    if (method != 0) {
        const double vdelta = syncIpts - static_cast<double>(ost.SyncOpts);
        if (vdelta < -1.1) {
            n = 0;
        } else if (method == 2 || (method < 0 && (oc->oformat->flags & AVFMT_VARIABLE_FPS))) {
            if (vdelta <= -0.6)
                n = 0;
            else if (vdelta > 0.6)
                ost.SyncOpts = std::llrint(syncIpts);
        } else if (vdelta > 1.1) {
            n = std::llrint(vdelta);
        }
        if (n == 0) {
            ++dropFrames_;
            dupOrDropSinceReport_ = true;
            if (Pending.jobLogLevel > 2)
                LogComponent(this, llVerbose, "*** drop!");
        } else if (n > 1) {
            dupFrames_ += static_cast<int>(n - 1);
            dupOrDropSinceReport_ = true;
            if (Pending.jobLogLevel > 2)
                LogComponentFmt(this, llVerbose, "*** %d dup!", static_cast<int>(n - 1));
        }
    } else {
        ost.SyncOpts = std::llrint(syncIpts);
    }
    n = std::min<int64_t>(n, static_cast<int64_t>(Pending.maxVideoFrames) - ost.FrameNumber);
    if (n <= 0)
        return;

    AVFrame* picture = ScaledPicture(ost, ist, frame);
    // The decoder's picture type would force the encoder's hand; let it choose.
    if (Pending.meThreshold == 0)
        picture->pict_type = AV_PICTURE_TYPE_NONE;
    if (Pending.sameQuality)
        picture->quality = ist.Quality;
    for (int64_t i = 0; i < n && !stopRequested_; ++i) {
        picture->pts = ost.SyncOpts;
        EncodeAndWrite(ost, picture);
        ost.SyncOpts++;
        ost.FrameNumber++;
    }
}

// The picture in the encoder's size and format: the decoded one itself when it already is, else
// cropped and scaled into the stream's own picture. A change of the input's size or format on the
// way makes a new scaler, so that the output keeps its size.
AVFrame* TCustomFFmpeg::ScaledPicture(TOutputStream& ost, TInputStream& ist, AVFrame* frame) {
    AVCodecContext* enc = ost.Enc.get();
    TVideoOutState& v = ost.Video;
    const auto format = static_cast<AVPixelFormat>(frame->format);
    const int inWidth = frame->width - v.LeftBand - v.RightBand;
    const int inHeight = frame->height - v.TopBand - v.BottomBand;
    if (inWidth != v.ScalerInWidth || inHeight != v.ScalerInHeight || format != v.ScalerInFormat) {
        if (v.ScalerInFormat != AV_PIX_FMT_NONE)
            LogComponentFmt(this, llQuiet, "Input Stream #%d.%d frame size changed to %dx%d, %s",
                            ist.FileIndex, ist.Index, frame->width, frame->height,
                            av_get_pix_fmt_name(format));
        v.ScalerInWidth = inWidth;
        v.ScalerInHeight = inHeight;
        v.ScalerInFormat = format;
        v.Resize = inWidth != enc->width || inHeight != enc->height || format != enc->pix_fmt;
        v.Scaler.reset();
        if (v.Resize) {
            v.Scaler.reset(sws_getContext(inWidth, inHeight, format, enc->width, enc->height,
                                          enc->pix_fmt, v.SwsFlags, nullptr, nullptr, nullptr));
            if (!v.Scaler)
                throw FFmpegException("Cannot get resampling context");
        }
    }
    if (!v.Resize && !v.Crop)
        return frame;
    if (!v.Resize) {
        // Cropping alone: a view into the decoded picture.
        frame->crop_top = static_cast<size_t>(v.TopBand);
        frame->crop_bottom = static_cast<size_t>(v.BottomBand);
        frame->crop_left = static_cast<size_t>(v.LeftBand);
        frame->crop_right = static_cast<size_t>(v.RightBand);
        if (av_frame_apply_cropping(frame, AV_FRAME_CROP_UNALIGNED) < 0) {
            if (Pending.exitOnError)
                throw FFmpegException("error cropping picture");
            LogComponent(this, llError, "error cropping picture");
        }
        return frame;
    }
    if (!v.TmpPicture) {
        v.TmpPicture = avp::MakeFrame();
        if (!v.TmpPicture)
            throw FFmpegException("Cannot allocate temp picture, check pix fmt");
        v.TmpPicture->format = enc->pix_fmt;
        v.TmpPicture->width = enc->width;
        v.TmpPicture->height = enc->height;
        if (av_frame_get_buffer(v.TmpPicture.get(), 0) < 0)
            throw FFmpegException("Cannot allocate temp picture, check pix fmt");
    } else if (av_frame_make_writable(v.TmpPicture.get()) < 0) {
        throw FFmpegException("Cannot allocate temp picture, check pix fmt");
    }
    // The crop bands as offsets into the source planes.
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    const uint8_t* src[4] = {};
    for (int p = 0; p < 4 && frame->data[p]; ++p) {
        const bool chroma = (p == 1 || p == 2) && desc && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
        const int top = chroma ? v.TopBand >> desc->log2_chroma_h : v.TopBand;
        const int left = chroma ? v.LeftBand >> desc->log2_chroma_w : v.LeftBand;
        const int step = desc ? desc->comp[0].step : 1;
        src[p] = frame->data[p] + static_cast<ptrdiff_t>(top) * frame->linesize[p] +
                 static_cast<ptrdiff_t>(left) * (p == 0 ? step : 1);
    }
    sws_scale(v.Scaler.get(), src, frame->linesize, 0, inHeight, v.TmpPicture->data,
              v.TmpPicture->linesize);
    v.TmpPicture->sample_aspect_ratio = enc->sample_aspect_ratio;
    v.TmpPicture->interlaced_frame = frame->interlaced_frame;
    v.TmpPicture->top_field_first = frame->top_field_first;
    return v.TmpPicture.get();
}
