/*
 * Keeps the last shown picture or bitmap in memory under one mutex. ShowPicture stores a reference
 * to the frame and, with rendering on, also scales it into rendered_ as a window would; ShowBitmap
 * copies the bitmap; each replaces the other as what is shown. Capture builds the surface image
 * from whatever is stored only when asked, and counters record how many of each were shown.
 */
#include "offscreen_surface.h"

#include <cstring>

void TOffscreenSurface::SetSize(int width, int height) {
    std::lock_guard lk(mutex_);
    width_ = width;
    height_ = height;
}

void TOffscreenSurface::ClientSize(int& width, int& height) const {
    std::lock_guard lk(mutex_);
    width = width_;
    height = height_;
}

void TOffscreenSurface::SetRendering(bool on) {
    std::lock_guard lk(mutex_);
    rendering_ = on;
}

void TOffscreenSurface::ShowPicture(const AVFrame* frame, const TSurfaceRect& place) {
    // Cloned before the lock is taken; the clone refers to the frame's buffers rather than copying
    // pixels.
    avp::FramePtr ref(av_frame_clone(frame));
    std::lock_guard lk(mutex_);
    if (rendering_ && place.width > 0 && place.height > 0) {
        rendered_.SetSize(place.width, place.height);
        // The cached call reuses the old context when sizes and formats match; release hands it
        // over so the smart pointer does not free it as well.
        scaler_.reset(sws_getCachedContext(scaler_.release(), frame->width, frame->height,
                                           static_cast<AVPixelFormat>(frame->format), place.width,
                                           place.height, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr,
                                           nullptr, nullptr));
        if (scaler_) {
            uint8_t* dst[4] = {rendered_.Bits(), nullptr, nullptr, nullptr};
            int stride[4] = {rendered_.LineSize(), 0, 0, 0};
            sws_scale(scaler_.get(), frame->data, frame->linesize, 0, frame->height, dst, stride);
        }
    }
    frame_ = std::move(ref);
    place_ = place;
    showsBitmap_ = false;
    ++pictures_;
}

void TOffscreenSurface::ShowBitmap(const TBitmap& bitmap) {
    std::lock_guard lk(mutex_);
    bitmap_.SetSize(bitmap.Width(), bitmap.Height());
    for (int y = 0; y < bitmap.Height(); ++y)
        std::memcpy(bitmap_.ScanLine(y), bitmap.ScanLine(y),
                    static_cast<size_t>(bitmap.LineSize()));
    showsBitmap_ = true;
    frame_.reset();
    ++bitmaps_;
}

void TOffscreenSurface::Clear() {
    std::lock_guard lk(mutex_);
    frame_.reset();
    showsBitmap_ = false;
}

bool TOffscreenSurface::Capture(TBitmap& out) const {
    std::lock_guard lk(mutex_);
    out.SetSize(width_, height_);
    // Black background, as a window shows around the picture.
    out.FillRect(0, 0, width_, height_, 0, 0, 0);
    if (showsBitmap_) {
        const int h = std::min(height_, bitmap_.Height());
        // The bitmap is drawn at the top-left, cut to the surface, 3 bytes per BGR pixel.
        const size_t bytes = static_cast<size_t>(std::min(width_, bitmap_.Width())) * 3;
        for (int y = 0; y < h; ++y)
            std::memcpy(out.ScanLine(y), bitmap_.ScanLine(y), bytes);
        return true;
    }
    if (!frame_)
        return true;
    // The place is clipped to the surface and the whole frame scaled into what remains: x -10,
    // width 660 on a 640-wide surface becomes x 0, width 640.
    TSurfaceRect r = place_;
    r.x = std::max(r.x, 0);
    r.y = std::max(r.y, 0);
    r.width = std::min(r.width, width_ - r.x);
    r.height = std::min(r.height, height_ - r.y);
    if (r.width <= 0 || r.height <= 0)
        return true;
    // Built for this capture only and freed on return.
    avp::SwsPtr sws(sws_getContext(frame_->width, frame_->height,
                                   static_cast<AVPixelFormat>(frame_->format), r.width, r.height,
                                   AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!sws)
        return false;
    uint8_t* dst[4] = {out.ScanLine(r.y) + static_cast<ptrdiff_t>(r.x) * 3, nullptr, nullptr,
                       nullptr};
    int dstStride[4] = {out.LineSize(), 0, 0, 0};
    return sws_scale(sws.get(), frame_->data, frame_->linesize, 0, frame_->height, dst, dstStride) >
           0;
}

int TOffscreenSurface::PicturesShown() const {
    std::lock_guard lk(mutex_);
    return pictures_;
}

int TOffscreenSurface::BitmapsShown() const {
    std::lock_guard lk(mutex_);
    return bitmaps_;
}

TSurfaceRect TOffscreenSurface::LastPlace() const {
    std::lock_guard lk(mutex_);
    return place_;
}
