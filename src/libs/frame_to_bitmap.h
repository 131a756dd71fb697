#pragma once

// A decoded picture as a 24-bit BGR bitmap and back. The bitmap, the BGR buffer and both scalers
// are kept between calls and only grow, because the converter runs once per picture. A picture
// that already is 24-bit BGR with an even size and the bitmap's row length is used as it is.

#include "av_ptr.h"
#include "bgr_bitmap.h"

#include <memory>

class TFrameToBitmap {
public:
    TFrameToBitmap() = default;
    TFrameToBitmap(const TFrameToBitmap&) = delete;
    TFrameToBitmap& operator=(const TFrameToBitmap&) = delete;

    // Frees the bitmap, the buffer and both scalers.
    void Reset();

    // Converts the picture into the bitmap (created on first use with the picture's size).
    // False when no scaler can be made for the picture's format.
    bool ToBitmap(const uint8_t* const data[4], const int linesize[4], AVPixelFormat format,
                  int width, int height);
    bool ToBitmap(const AVFrame* frame) {
        return ToBitmap(frame->data, frame->linesize, static_cast<AVPixelFormat>(frame->format),
                        frame->width, frame->height);
    }

    // The rows of the bitmap back into the picture the last ToBitmap() used, then into `dst`
    // (the picture of that call, which must be writable) unless that picture itself was used.
    // False when no scaler back to the picture's format can be made.
    bool FromBitmap(uint8_t* const data[4], const int linesize[4], AVPixelFormat format, int width,
                    int height);
    bool FromBitmap(AVFrame* frame) {
        return FromBitmap(frame->data, frame->linesize, static_cast<AVPixelFormat>(frame->format),
                          frame->width, frame->height);
    }

    // Null until the first ToBitmap().
    TBitmap* Bitmap() { return bitmap_.get(); }
    // True when the last ToBitmap() used the source picture without converting it.
    bool UsedSourceDirectly() const { return direct_; }

private:
    std::unique_ptr<TBitmap> bitmap_;
    avp::AvBufferPtr<uint8_t> buffer_; // the BGR picture when a conversion is needed
    size_t bufferSize_ = 0;
    uint8_t* rgbData_[4] = {};
    int rgbLinesize_[4] = {};
    uint8_t* usedData_ = nullptr; // rows that went into the bitmap
    int usedLinesize_ = 0;
    bool direct_ = false;
    avp::SwsPtr toRgb_;
    avp::SwsPtr fromRgb_;
};
