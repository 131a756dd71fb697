/*
 * Carries out the run-thread side of a job's picture hooks. PreProcess copies a decoded picture
 * into a reusable hook buffer, deinterlacing it on the way when asked, and hands that buffer to
 * either the custom hook or the loaded modules, never both in one call. Preview converts encoded
 * pictures to a bitmap for a callback or the preview window, at most once per interval. The flags
 * word is read and cleared under the process-wide flag lock; the rest, including the stop state
 * and the window, stays with the run thread. Close resets it all for another run.
 */
#include "frame_hooks.h"

#include "ff_logger.h"
#include "job_util.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

// Deinterlacing rebuilds every second row from its five vertical neighbours
// (-1 4 2 4 -1) / 8, keeping the rows of the other field.
void DeinterlacePlane(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int width,
                      int height) {
    // Rows outside the picture are clamped to the edge row, so for y = 1 the tap at y - 2 reads
    // row 0, and near the bottom the taps below repeat the last row.
    auto row = [&](int y) {
        return src + static_cast<ptrdiff_t>(std::clamp(y, 0, height - 1)) * srcStride;
    };
    for (int y = 0; y < height; ++y) {
        uint8_t* out = dst + static_cast<ptrdiff_t>(y) * dstStride;
        // Even rows form the kept field and are copied unchanged; only odd rows are rebuilt.
        if ((y & 1) == 0) {
            std::memcpy(out, row(y), static_cast<size_t>(width));
            continue;
        }
        const uint8_t *m2 = row(y - 2), *m1 = row(y - 1), *c = row(y), *p1 = row(y + 1),
                      *p2 = row(y + 2);
        for (int x = 0; x < width; ++x) {
            // The weights sum to 8, so a flat area stays flat: all taps 100 give 800, and (800 +
            // 4) >> 3 = 100, with the +4 rounding to nearest.
            const int sum = -m2[x] + 4 * m1[x] + 2 * c[x] + 4 * p1[x] - p2[x];
            // The negative taps can push the result out of range: taps 0, 255, 255, 255, 0 give
            // 2550, and (2554 >> 3) = 319 clamps to 255.
            out[x] = static_cast<uint8_t>(std::clamp((sum + 4) >> 3, 0, 255));
        }
    }
}

// Planar 8-bit YUV or grey pictures only, as the filter works on single-byte samples.
bool Deinterlace(AVFrame* dst, const AVFrame* src) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(src->format));
    // A false result makes CopyIntoHookBuffer log the failure and fall back to a plain copy.
    if (desc == nullptr || !(desc->flags & AV_PIX_FMT_FLAG_PLANAR) ||
        (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) || desc->comp[0].depth != 8)
        return false;
    for (int p = 0; p < desc->nb_components && p < 3; ++p) {
        // Chroma sizes round up, so a width of 721 with log2_chroma_w 1 gives 361 samples.
        const int w = p == 0 ? src->width : AV_CEIL_RSHIFT(src->width, desc->log2_chroma_w);
        const int h = p == 0 ? src->height : AV_CEIL_RSHIFT(src->height, desc->log2_chroma_h);
        DeinterlacePlane(dst->data[p], dst->linesize[p], src->data[p], src->linesize[p], w, h);
    }
    return true;
}

} // namespace

std::mutex& HookFlagLock() {
    // One function-local lock, made on first use, serves every job of the process.
    static std::mutex lock;
    return lock;
}

void TFrameHooks::SetFlags(int flags) {
    std::lock_guard lk(HookFlagLock());
    // A window switched off is freed by the run thread at its next picture (or at close): only
    // that thread ever touches it.
    flags_ = flags;
}

int TFrameHooks::Flags() const {
    std::lock_guard lk(HookFlagLock());
    return flags_;
}

void TFrameHooks::Close() {
    modules_.ReleaseAll();
    hookBuffer_.reset();
    hookConverter_.Reset();
    previewConverter_.Reset();
    window_.reset();
    // Resetting the counter and the stop state lets a later run start from picture one with its
    // hooks active again.
    frameNumber_ = 0;
    stopped_ = false;
    lastPreviewUs_ = 0;
}

bool TFrameHooks::CopyIntoHookBuffer(const AVFrame* frame, bool deinterlace) {
    AVFrame* buf = hookBuffer_.get();
    // A buffer an encoder still holds stays with it; a new one is taken instead of copying it.
    if (buf == nullptr || buf->width != frame->width || buf->height != frame->height ||
        buf->format != frame->format || !av_frame_is_writable(buf)) {
        hookBuffer_ = avp::MakeFrame();
        buf = hookBuffer_.get();
        if (buf == nullptr)
            return false;
        buf->format = frame->format;
        buf->width = frame->width;
        buf->height = frame->height;
        if (av_frame_get_buffer(buf, 0) < 0) {
            // The buffer is dropped on failure so the next picture tries to allocate again.
            hookBuffer_.reset();
            return false;
        }
    }
    // Timestamps and other properties are copied before the pixels, so the deinterlace path
    // carries them too.
    av_frame_copy_props(buf, frame);
    if (deinterlace) {
        if (Deinterlace(buf, frame)) {
            // The result is now progressive, so the flag is cleared for the outputs.
            buf->interlaced_frame = 0;
            return true;
        }
        LogComponent(sender_, llError, "Deinterlacing failed.");
    }
    return av_frame_copy(buf, frame) >= 0;
}

AVFrame* TFrameHooks::PreProcess(AVFrame* frame, int64_t timeUs, bool deinterlace,
                                 const TCustomHook& hook) {
    // Counted for every decoded picture, including those that pass through untouched.
    ++frameNumber_;
    const bool customHook = hook && !stopped_;
    const bool modules = ModulesInUse();
    if (!deinterlace && !customHook && !modules)
        return frame;
    if (!CopyIntoHookBuffer(frame, deinterlace)) {
        LogComponent(sender_, llError, "hook buf malloc error.");
        // When the copy fails the outputs get the original picture without any hook.
        return frame;
    }
    // The custom hook takes precedence; modules run only while no active custom hook is given.
    if (customHook)
        RunCustomHook(timeUs, hook);
    else if (modules)
        modules_.Process(hookBuffer_.get(), timeUs);
    return hookBuffer_.get();
}

void TFrameHooks::RunCustomHook(int64_t timeUs, const TCustomHook& hook) {
    AVFrame* picture = hookBuffer_.get();
    bool stopHook = false;
    if (!hookConverter_.ToBitmap(picture)) {
        LogComponent(sender_, llError, "Cannot initialize the toRGB conversion context");
        stopHook = true;
    } else {
        bool update = true;
        try {
            // The hook may set stopHook itself to end hooking for the rest of the job.
            hook(hookConverter_.Bitmap(), stopHook, update, timeUs, frameNumber_);
        } catch (const std::exception& e) {
            LogComponent(sender_, llError, std::string("Error occurs OnCustomHook: ") + e.what());
            // A throwing hook leaves the picture as decoded, since its drawing may be unfinished.
            update = false;
        }
        if (update && !hookConverter_.FromBitmap(picture)) {
            LogComponent(sender_, llError, "Cannot initialize the fromRGB conversion context");
            stopHook = true;
        }
    }
    // Once stopped, PreProcess and ModulesInUse skip both the custom hook and the modules;
    // deinterlacing still happens.
    if (stopHook)
        stopped_ = true;
}

void TFrameHooks::Preview(const AVFrame* picture, int64_t timeUs,
                          const TPreviewBitmap& bitmapCallback, int64_t intervalUs) {
    // The flags are read and written under the lock, but the conversion and the callbacks run
    // outside it: a handler that waits for the main thread must not block the owner there when
    // it changes the flags of another job.
    int flags = Flags();
    // A window whose flag was switched off is freed here even when no preview is due.
    if (!(flags & kHookFlagPreviewWindow) && window_)
        window_.reset();
    if (!(flags & (kHookFlagPreviewWindow | kHookFlagPreviewBitmap)))
        return;
    const int64_t now = NowUs();
    // With an interval of 500000, a picture 0.4 s after the last preview is skipped and one 0.6 s
    // after is shown.
    if (now - lastPreviewUs_ <= intervalUs)
        return;
    lastPreviewUs_ = now;
    int clear = 0;
    // When both flags are set and a callback exists, the bitmap callback wins and the window is
    // not updated.
    if ((flags & kHookFlagPreviewBitmap) && bitmapCallback) {
        if (previewConverter_.ToBitmap(picture)) {
            bitmapCallback(previewConverter_.Bitmap(), timeUs, frameNumber_);
        } else {
            LogComponent(sender_, llError, "Cannot initialize the toRGB conversion context");
            clear = kHookFlagPreviewBitmap;
        }
    } else if (flags & kHookFlagPreviewWindow) {
        ShowInWindow(picture, timeUs, clear);
    }
    if (clear) {
        std::lock_guard lk(HookFlagLock());
        // Only the failing bit is cleared, keeping any change the owner made meanwhile; the reread
        // lets the next test free a failed window.
        flags_ &= ~clear;
        flags = flags_;
    }
    if (!(flags & kHookFlagPreviewWindow))
        window_.reset();
}

void TFrameHooks::ShowInWindow(const AVFrame* picture, int64_t timeUs, int& clear) {
    if (!previewConverter_.ToBitmap(picture)) {
        LogComponent(sender_, llError, "Cannot initialize the toRGB conversion context");
        clear |= kHookFlagPreviewWindow;
        return;
    }
    // The window is created lazily on the first picture shown.
    if (!window_)
        window_ = CreatePreviewWindow();
    if (!window_ || !window_->ShowPicture(*previewConverter_.Bitmap(), frameNumber_, timeUs))
        clear |= kHookFlagPreviewWindow;
}
