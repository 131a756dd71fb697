#pragma once

// A video surface in memory, for the command line and the tests: it keeps what the player showed
// last and renders it into a bitmap on request (so that playing costs no conversion).

#include "av_ptr.h"
#include "video_surface.h"

#include <mutex>

class TOffscreenSurface : public IVideoSurface {
public:
    TOffscreenSurface(int width, int height) : width_(width), height_(height) {}

    void SetSize(int width, int height);
    // Converts every picture into the surface's bitmap as it is shown, as a window's painting
    // would (the benchmark's like-for-like mode); off by default.
    void SetRendering(bool on);
    void ClientSize(int& width, int& height) const override;
    void ShowPicture(const AVFrame* frame, const TSurfaceRect& place) override;
    void ShowBitmap(const TBitmap& bitmap) override;
    void Clear() override;

    // The surface as the window would show it: black, with the last picture scaled into its place
    // (or the last full-surface bitmap). False when the picture cannot be converted.
    bool Capture(TBitmap& out) const;
    int PicturesShown() const;
    int BitmapsShown() const;
    TSurfaceRect LastPlace() const;

private:
    mutable std::mutex mutex_;
    int width_;
    int height_;
    avp::FramePtr frame_; // guarded by mutex_, like everything below
    TSurfaceRect place_;
    TBitmap bitmap_;
    bool showsBitmap_ = false;
    int pictures_ = 0;
    bool rendering_ = false;
    TBitmap rendered_;
    avp::SwsPtr scaler_;
    int bitmaps_ = 0;
};
