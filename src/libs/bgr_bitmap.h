#pragma once

// A picture as a 24-bit bitmap: blue, green, red bytes per pixel, rows top to bottom, each row
// padded to a multiple of 4 bytes. Hook and preview handlers draw on it; the windows paint it.
// It is our own type so that the core, the engine and the player need no window library.

#include <cstdint>
#include <mutex>
#include <vector>

class TBitmap {
public:
    TBitmap() = default;
    TBitmap(int width, int height) { SetSize(width, height); }

    // Keeps the buffer when the size does not change; a new size gives black rows.
    void SetSize(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Bytes per row: width × 3 rounded up to a multiple of 4.
    int LineSize() const { return lineSize_; }
    static int LineSizeFor(int width) { return (width * 3 + 3) & ~3; }

    uint8_t* ScanLine(int row) { return pixels_.data() + static_cast<size_t>(row) * lineSize_; }
    const uint8_t* ScanLine(int row) const {
        return pixels_.data() + static_cast<size_t>(row) * lineSize_;
    }
    uint8_t* Bits() { return pixels_.data(); }
    const uint8_t* Bits() const { return pixels_.data(); }

    // Fills the rectangle [x, x + w) × [y, y + h), clipped to the bitmap.
    void FillRect(int x, int y, int w, int h, uint8_t blue, uint8_t green, uint8_t red);

    // The canvas lock: whoever draws on the bitmap from another thread holds it (BasicLockable).
    void lock() { canvas_.lock(); }
    void unlock() { canvas_.unlock(); }

private:
    int width_ = 0;
    int height_ = 0;
    int lineSize_ = 0;
    std::vector<uint8_t> pixels_;
    std::mutex canvas_;
};
