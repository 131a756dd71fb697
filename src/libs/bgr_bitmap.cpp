/*
 * Resizes and fills the row-padded 24-bit buffer of TBitmap.
 */
#include "bgr_bitmap.h"

#include <algorithm>

void TBitmap::SetSize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_)
        return;
    width_ = width;
    height_ = height;
    lineSize_ = LineSizeFor(width);
    // Any change of size zeroes the whole buffer. For example, width 5 gives 15 bytes per row,
    // padded to 16.
    pixels_.assign(static_cast<size_t>(lineSize_) * static_cast<size_t>(height), 0);
}

void TBitmap::FillRect(int x, int y, int w, int h, uint8_t blue, uint8_t green, uint8_t red) {
    // Clamping both edges draws only the visible part of a rectangle that is negative or overhangs
    // the bitmap; w or h ≤ 0 draws nothing.
    const int x0 = std::clamp(x, 0, width_), x1 = std::clamp(x + w, 0, width_);
    const int y0 = std::clamp(y, 0, height_), y1 = std::clamp(y + h, 0, height_);
    for (int row = y0; row < y1; ++row) {
        uint8_t* p = ScanLine(row) + x0 * 3;
        for (int col = x0; col < x1; ++col) {
            *p++ = blue;
            *p++ = green;
            *p++ = red;
        }
    }
}
