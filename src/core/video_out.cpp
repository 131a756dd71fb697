// The video path: how many times a decoded picture is written (frame-rate sync), the picture
// brought to the encoder's size and pixel format, encoding, the preview of encoded pictures and
// the video statistics file.

#include "custom_ffmpeg.h"
#include "error_text.h"
#include "ff_logger.h"
#include "ffmpeg_exception.h"
#include "str_format.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>

namespace {

// A band scaled to a new picture dimension, kept even so that chroma rows stay aligned.
int ScaleBand(int band, int newSize, int configuredSize) {
    if (configuredSize <= 0)
        return band;
    return static_cast<int>(static_cast<int64_t>(band) * newSize / configuredSize) & ~1;
}

// A scaler that cuts each picture into `threads` slices scaled side by side; null when the
// library refuses the parameters.
SwsContext* SlicedScaler(int inWidth, int inHeight, AVPixelFormat inFormat, int outWidth,
                         int outHeight, AVPixelFormat outFormat, int flags, int threads) {
    avp::SwsPtr s(sws_alloc_context());
    if (!s)
        return nullptr;
    SwsContext* c = s.get();
    if (av_opt_set_int(c, "srcw", inWidth, 0) < 0 || av_opt_set_int(c, "srch", inHeight, 0) < 0 ||
        av_opt_set_int(c, "src_format", inFormat, 0) < 0 ||
        av_opt_set_int(c, "dstw", outWidth, 0) < 0 || av_opt_set_int(c, "dsth", outHeight, 0) < 0 ||
        av_opt_set_int(c, "dst_format", outFormat, 0) < 0 ||
        av_opt_set_int(c, "sws_flags", flags, 0) < 0 ||
        av_opt_set_int(c, "threads", threads, 0) < 0 || sws_init_context(c, nullptr, nullptr) < 0)
        return nullptr;
    return s.release();
}

// One thread: the crop bands as offsets into the source planes.
void ScaleInto(TVideoOutState& v, const AVFrame* frame, AVPixelFormat format, int inHeight) {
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
}

// The picture without its crop bands, as a view into its buffers (shared, not copied) held in
// v.CropView; the library's error code when it cannot be made.
int MakeCropView(TVideoOutState& v, AVFrame* frame, AVFrame*& view) {
    if (!v.CropView)
        v.CropView = avp::MakeFrame();
    view = v.CropView.get();
    if (view == nullptr)
        return AVERROR(ENOMEM);
    av_frame_unref(view);
    const int ret = av_frame_ref(view, frame);
    if (ret < 0)
        return ret;
    view->crop_top = static_cast<size_t>(v.TopBand);
    view->crop_bottom = static_cast<size_t>(v.BottomBand);
    view->crop_left = static_cast<size_t>(v.LeftBand);
    view->crop_right = static_cast<size_t>(v.RightBand);
    return av_frame_apply_cropping(view, AV_FRAME_CROP_UNALIGNED);
}

// Pictures kept for reuse: an encoder on a thread of its own holds the few queued for it, one
// with B-frames a few more.
constexpr size_t kMaxSparePictures = 8;

// The encoder (or the queue in front of it) may still hold the last picture: it keeps it, and a
// spare one it has let go of is scaled into instead, or a new one when there is none.
void TakeFreePicture(TVideoOutState& v, const AVCodecContext* enc) {
    for (auto& spare : v.SparePictures) {
        if (av_frame_is_writable(spare.get())) {
            std::swap(spare, v.TmpPicture);
            return;
        }
    }
    avp::FramePtr picture = avp::MakeFrame();
    if (!picture)
        throw FFmpegException("Cannot allocate temp picture, check pix fmt");
    picture->format = enc->pix_fmt;
    picture->width = enc->width;
    picture->height = enc->height;
    if (av_frame_get_buffer(picture.get(), 0) < 0)
        throw FFmpegException("Cannot allocate temp picture, check pix fmt");
    if (v.TmpPicture && v.SparePictures.size() < kMaxSparePictures)
        v.SparePictures.push_back(std::move(v.TmpPicture));
    v.TmpPicture = std::move(picture);
}

} // namespace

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
        // Every picture is written, each at its own time; pictures closer than one output frame
        // follow one another (an encoder refuses a time that does not rise).
        ost.SyncOpts = std::max<int64_t>(std::llrint(syncIpts), ost.SyncOpts);
    }
    n = std::min<int64_t>(n, static_cast<int64_t>(Pending.maxVideoFrames) - ost.FrameNumber);
    if (n <= 0)
        return;

    // A picture from the `vf` graph already is what the encoder wants.
    AVFrame* picture = ost.Filter ? frame : ScaledPicture(ost, ist, frame);
    if (picture == nullptr)
        return;
    picture->interlaced_frame = frame->interlaced_frame;
    if (enc->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME))
        picture->top_field_first =
            Pending.topFieldFirst != -1 ? Pending.topFieldFirst : frame->top_field_first;
    // The quantiser: the source picture's with sameq, else the stream's fixed one (if any).
    picture->quality = Pending.sameQuality                   ? ist.Quality
                       : (enc->flags & AV_CODEC_FLAG_QSCALE) ? enc->global_quality
                                                             : 0;
    // The decoder's picture type would force the encoder's hand; let it choose.
    if (Pending.meThreshold == 0)
        picture->pict_type = AV_PICTURE_TYPE_NONE;
    int64_t bytes = 0;
    for (int64_t i = 0; i < n && !stopRequested_; ++i)
        bytes = EncodeVideoCopy(ost, ist, picture);
    if (bytes > 0 && !Pending.vstatsFileName.empty())
        WriteVideoStats(ost, bytes);
}

// One copy of the picture at the stream's next frame time; the bytes written.
int64_t TCustomFFmpeg::EncodeVideoCopy(TOutputStream& ost, TInputStream& /*ist*/,
                                       AVFrame* picture) {
    picture->pts = ost.SyncOpts;
    const int64_t bytes = EncodeAndWrite(ost, picture);
    if (bytes > 0)
        PreviewEncoded(ost, picture);
    ost.SyncOpts++;
    ost.FrameNumber++;
    return bytes;
}

void TCustomFFmpeg::WriteVideoStats(TOutputStream& ost, int64_t frameBytes) {
    const std::string& name = Pending.vstatsFileName;
    if (!vstatsFile_) {
        vstatsFile_.reset(std::fopen(name.c_str(), "w"));
        if (!vstatsFile_)
            throw FFmpegException("fopen fail: " + name);
    }
    FILE* f = vstatsFile_.get();
    const AVCodecContext* enc = ost.Enc.get();
    const TVideoOutState& v = ost.Video;
    std::fprintf(f, "frame= %5d q= %2.1f ", ost.FrameNumber,
                 static_cast<double>(ost.LastQuality) / FF_QP2LAMBDA);
    if (enc->flags & AV_CODEC_FLAG_PSNR)
        std::fprintf(f, "PSNR= %6.2f ",
                     -10.0 * std::log10(static_cast<double>(v.LastError[0]) /
                                        (enc->width * enc->height * 255.0 * 255.0)));
    std::fprintf(f, "f_size= %6d ", static_cast<int>(frameBytes));
    const double timeBase = av_q2d(enc->time_base);
    const double seconds = std::max(static_cast<double>(ost.SyncOpts) * timeBase, 0.01);
    const double bitrate = static_cast<double>(frameBytes) * 8 / timeBase / 1000;
    const double average = static_cast<double>(videoSize_) * 8 / seconds / 1000;
    std::fprintf(f, "s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s avg_br= %7.1fkbits/s ",
                 static_cast<double>(videoSize_) / 1024, seconds, bitrate, average);
    std::fprintf(f, "type= %c\n",
                 av_get_picture_type_char(static_cast<AVPictureType>(v.LastPictType)));
}

// The picture in the encoder's size and format: the decoded one itself when it already is, a
// view into it when only cropped, else cropped and scaled into the stream's own picture. A
// change of the input's size or format on the way makes a new scaler (with the crop bands scaled
// to the new size), so that the output keeps its size.
AVFrame* TCustomFFmpeg::ScaledPicture(TOutputStream& ost, TInputStream& ist, AVFrame* frame) {
    AVCodecContext* enc = ost.Enc.get();
    TVideoOutState& v = ost.Video;
    const auto format = static_cast<AVPixelFormat>(frame->format);
    if (v.ConfiguredWidth == 0) {
        v.ConfiguredWidth = v.ScalerInFormat != AV_PIX_FMT_NONE
                                ? v.ScalerInWidth + v.LeftBand + v.RightBand
                                : frame->width;
        v.ConfiguredHeight = v.ScalerInFormat != AV_PIX_FMT_NONE
                                 ? v.ScalerInHeight + v.TopBand + v.BottomBand
                                 : frame->height;
        v.ConfiguredTop = v.TopBand;
        v.ConfiguredBottom = v.BottomBand;
        v.ConfiguredLeft = v.LeftBand;
        v.ConfiguredRight = v.RightBand;
    }
    int inWidth = frame->width - v.LeftBand - v.RightBand;
    int inHeight = frame->height - v.TopBand - v.BottomBand;
    if (inWidth != v.ScalerInWidth || inHeight != v.ScalerInHeight || format != v.ScalerInFormat) {
        if (v.ScalerInFormat != AV_PIX_FMT_NONE)
            LogComponentFmt(this, llQuiet, "Input Stream #%d.%d frame size changed to %dx%d, %s",
                            ist.FileIndex, ist.Index, frame->width, frame->height,
                            av_get_pix_fmt_name(format));
        v.TopBand = ScaleBand(v.ConfiguredTop, frame->height, v.ConfiguredHeight);
        v.BottomBand = ScaleBand(v.ConfiguredBottom, frame->height, v.ConfiguredHeight);
        v.LeftBand = ScaleBand(v.ConfiguredLeft, frame->width, v.ConfiguredWidth);
        v.RightBand = ScaleBand(v.ConfiguredRight, frame->width, v.ConfiguredWidth);
        inWidth = frame->width - v.LeftBand - v.RightBand;
        inHeight = frame->height - v.TopBand - v.BottomBand;
        v.ScalerInWidth = inWidth;
        v.ScalerInHeight = inHeight;
        v.ScalerInFormat = format;
        v.Resize = inWidth != enc->width || inHeight != enc->height || format != enc->pix_fmt;
        v.Scaler.reset();
        if (v.Resize) {
            // With codec threads to spare the picture is scaled in slices side by side: scaling
            // up to a large picture costs as much as a fifth of a conversion.
            if (ost.CodecThreads > 1)
                v.Scaler.reset(SlicedScaler(inWidth, inHeight, format, enc->width, enc->height,
                                            enc->pix_fmt, v.SwsFlags, ost.CodecThreads));
            if (!v.Scaler)
                v.Scaler.reset(sws_getContext(inWidth, inHeight, format, enc->width, enc->height,
                                              enc->pix_fmt, v.SwsFlags, nullptr, nullptr, nullptr));
            if (!v.Scaler)
                throw FFmpegException("Cannot get resampling context");
        }
    }
    if (!v.Resize && !v.Crop)
        return frame;
    if (!v.Resize) {
        // Cropping alone: the view is what the encoder gets.
        AVFrame* view = nullptr;
        if (MakeCropView(v, frame, view) < 0) {
            if (Pending.exitOnError)
                throw FFmpegException("error cropping picture");
            LogComponent(this, llError, "error cropping picture");
            return nullptr;
        }
        return view;
    }
    if (!v.TmpPicture || !av_frame_is_writable(v.TmpPicture.get()))
        TakeFreePicture(v, enc);
    if (ost.CodecThreads > 1) {
        // Slices need the whole picture as a frame: a cropped one goes in as a view.
        const AVFrame* src = frame;
        if (v.Crop) {
            AVFrame* view = nullptr;
            if (MakeCropView(v, frame, view) < 0)
                throw FFmpegException("error cropping picture");
            src = view;
        }
        const int ret = sws_scale_frame(v.Scaler.get(), v.TmpPicture.get(), src);
        if (src != frame)
            av_frame_unref(v.CropView.get());
        if (ret < 0)
            throw FFmpegException(LibraryErrorText("sws_scale_frame", ret));
    } else {
        ScaleInto(v, frame, format, inHeight);
    }
    v.TmpPicture->sample_aspect_ratio = enc->sample_aspect_ratio;
    v.TmpPicture->interlaced_frame = frame->interlaced_frame;
    v.TmpPicture->top_field_first = frame->top_field_first;
    return v.TmpPicture.get();
}
