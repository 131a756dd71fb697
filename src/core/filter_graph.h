#pragma once

// The video filter graph of one output stream (the `vf` option): the decoded picture goes in at a
// buffer source, through the crop and scale the stream needs and the user's description, and
// comes out of a buffer sink that only gives the encoder's pixel format.
//
// Seam with the video path: when an output stream has a graph (TOutputStream::Filter), the video
// path hands each decoded picture to Push() and encodes every picture Pull() then gives, instead
// of cropping and scaling the picture itself. Push(nullptr) at the end of the stream lets the
// graph give out what it still holds. The pictures that come out carry the graph's timestamp
// (in OutputTimeBase()) and sample aspect ratio.

#include "av_ptr.h"

#include <string>

class TVideoFilterGraph {
public:
    // What goes in: the decoder's picture.
    struct TInput {
        int width = 0;
        int height = 0;
        AVPixelFormat format = AV_PIX_FMT_NONE;
        AVRational timeBase{1, 25};
        AVRational sampleAspect{0, 1};
    };
    // What the stream wants around the description.
    struct TShape {
        int cropLeft = 0, cropTop = 0, cropRight = 0, cropBottom = 0;
        int width = 0, height = 0; // the encoder's size before the description
        AVPixelFormat encoderFormat = AV_PIX_FMT_NONE;
        int swsFlags = SWS_BICUBIC;
    };

    // Builds and configures the graph. On failure returns false with the reason in `error`
    // (library error text or "" when the library gave none).
    bool Build(const TInput& in, const TShape& shape, const std::string& description,
               std::string& error);

    // The size the graph gives (the encoder takes it).
    int OutputWidth() const;
    int OutputHeight() const;
    AVRational OutputTimeBase() const;
    AVRational OutputSampleAspect() const;

    // A decoded picture in (the frame is referenced, not taken); null: end of stream.
    int Push(AVFrame* frame);
    // The next filtered picture into `frame`; AVERROR(EAGAIN) when more input is needed,
    // AVERROR_EOF after the end.
    int Pull(AVFrame* frame);

private:
    avp::FilterGraphPtr graph_;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
};
