/*
 * Converts a decoded picture into a reusable 24-bit BGR bitmap and copies the edited bitmap back.
 * ToBitmap chooses between reading the source rows directly or scaling them into an owned buffer,
 * and records that choice in usedData_, usedLinesize_ and direct_. FromBitmap works from that
 * recorded state, so it must follow a ToBitmap on the same picture. Reset drops all of it.
 */
#include "frame_to_bitmap.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <cstring>

namespace {

constexpr AVPixelFormat kBitmapFormat = AV_PIX_FMT_BGR24;
constexpr int kScalerFlags = SWS_BICUBIC;

// sws_getCachedContext frees the context it is given when it cannot reuse it.
bool CachedScaler(avp::SwsPtr& scaler, int width, int height, AVPixelFormat from,
                  AVPixelFormat to) {
    // release() hands the old context to sws_getCachedContext, and reset() takes back whatever
    // comes out (the same context, a new one, or null), so the wrapper never holds a pointer the
    // call may have freed.
    scaler.reset(sws_getCachedContext(scaler.release(), width, height, from, width, height, to,
                                      kScalerFlags, nullptr, nullptr, nullptr));
    return scaler != nullptr;
}

} // namespace

void TFrameToBitmap::Reset() {
    bitmap_.reset();
    buffer_.reset();
    bufferSize_ = 0;
    std::fill(std::begin(rgbData_), std::end(rgbData_), nullptr);
    std::fill(std::begin(rgbLinesize_), std::end(rgbLinesize_), 0);
    usedData_ = nullptr;
    usedLinesize_ = 0;
    direct_ = false;
    toRgb_.reset();
    fromRgb_.reset();
}

bool TFrameToBitmap::ToBitmap(const uint8_t* const data[4], const int linesize[4],
                              AVPixelFormat format, int width, int height) {
    if (width <= 0 || height <= 0)
        return false;
    if (!bitmap_)
        bitmap_ = std::make_unique<TBitmap>();
    bitmap_->SetSize(width, height);
    const int lineSize = bitmap_->LineSize();
    // Direct use needs the same pixel layout and the same row stride as the bitmap, so that a
    // plain row copy lines up. An odd width or height always goes through the scaler.
    direct_ =
        format == kBitmapFormat && (width % 2) == 0 && (height % 2) == 0 && linesize[0] == lineSize;
    if (direct_) {
        usedData_ = const_cast<uint8_t*>(data[0]);
        usedLinesize_ = linesize[0];
    } else {
        // Rows as long as the bitmap's, so that one copy per row moves them either way.
        const size_t size = static_cast<size_t>(lineSize) * static_cast<size_t>(height);
        // The buffer only grows, so a smaller picture reuses it. After a failed allocation the
        // size drops to 0 so that the next call allocates again.
        if (size > bufferSize_) {
            buffer_.reset(static_cast<uint8_t*>(av_malloc(size)));
            bufferSize_ = buffer_ ? size : 0;
            if (!buffer_)
                return false;
        }
        rgbData_[0] = buffer_.get();
        rgbLinesize_[0] = lineSize;
        if (!CachedScaler(toRgb_, width, height, format, kBitmapFormat))
            return false;
        if (sws_scale(toRgb_.get(), data, linesize, 0, height, rgbData_, rgbLinesize_) <= 0)
            return false;
        usedData_ = rgbData_[0];
        usedLinesize_ = lineSize;
    }
    // Only width * 3 bytes per row are copied, which leaves any row padding alone. For example, a
    // width of 100 copies 300 bytes per row even when the stride is larger.
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    for (int y = 0; y < height; ++y)
        std::memcpy(bitmap_->ScanLine(y), usedData_ + static_cast<ptrdiff_t>(y) * usedLinesize_,
                    rowBytes);
    return true;
}

bool TFrameToBitmap::FromBitmap(uint8_t* const data[4], const int linesize[4], AVPixelFormat format,
                                int width, int height) {
    // Refuses when the size changed since ToBitmap, because usedData_ and the buffer were laid out
    // for the earlier size.
    if (!bitmap_ || usedData_ == nullptr || bitmap_->Width() != width ||
        bitmap_->Height() != height)
        return false;
    // Rows go back into the storage ToBitmap read from: the caller's source picture when direct_
    // is set, otherwise the BGR buffer, which is then scaled into `data`.
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    for (int y = 0; y < height; ++y)
        std::memcpy(usedData_ + static_cast<ptrdiff_t>(y) * usedLinesize_, bitmap_->ScanLine(y),
                    rowBytes);
    if (direct_)
        return true;
    if (!CachedScaler(fromRgb_, width, height, kBitmapFormat, format))
        return false;
    // Only plane 0 is set because BGR24 is a packed, single-plane format.
    const uint8_t* const src[4] = {rgbData_[0], nullptr, nullptr, nullptr};
    return sws_scale(fromRgb_.get(), src, rgbLinesize_, 0, height, data, linesize) > 0;
}
