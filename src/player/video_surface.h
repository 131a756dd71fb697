#pragma once

// Where the player draws. The preview panel's widget implements it for the window; the offscreen
// surface serves the command line and the tests. The player calls it on its play thread only.

#include "bgr_bitmap.h"

extern "C" {
#include <libavutil/frame.h>
}

struct TSurfaceRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class IVideoSurface {
public:
    virtual ~IVideoSurface() = default;

    // The client size in pixels (0 × 0 when unknown).
    virtual void ClientSize(int& width, int& height) const = 0;

    // Shows a planar YUV 4:2:0 picture scaled into `place`, black around it. The surface may keep
    // a reference to the frame (av_frame_ref); the player never writes into a buffer that is
    // still shared, so the picture stays as it was shown.
    virtual void ShowPicture(const AVFrame* frame, const TSurfaceRect& place) = 0;

    // Shows a bitmap that covers the whole surface (the audio display). Copied by the surface.
    virtual void ShowBitmap(const TBitmap& bitmap) = 0;

    // Paints the surface black.
    virtual void Clear() = 0;
};
