#pragma once

// An encoder that does not live in libavcodec but is driven exactly like one.
//
// Seam with the encode step: an output stream whose encoder is external has
// TOutputStream::External set. Its codec context (TOutputStream::Enc) still describes the stream
// as libavcodec would after opening it (codec id, sample format, rate, channel layout,
// frame_size, time_base, bit_rate) and is what the stream's parameters are made from, but it is
// never opened and Enc->codec stays null. The encode step calls External->SendFrame() and
// External->ReceivePacket() where it would call avcodec_send_frame() and
// avcodec_receive_packet(), with the same return conventions; the audio path cuts frames of
// Enc->frame_size samples as for any encoder without the variable-frame-size capability (a
// short last frame is accepted: the encoder pads it with silence itself).

extern "C" {
#include <libavcodec/avcodec.h>
}

class IExternalEncoder {
public:
    virtual ~IExternalEncoder() = default;
    // As avcodec_send_frame: 0 when taken, AVERROR(EAGAIN) when packets must be received first,
    // AVERROR_EOF after the end was sent, another negative code on failure. Null: end of stream.
    virtual int SendFrame(const AVFrame* frame) = 0;
    // As avcodec_receive_packet: 0 with a packet (timestamps in the context's time base),
    // AVERROR(EAGAIN) when more input is needed, AVERROR_EOF when everything was given out.
    virtual int ReceivePacket(AVPacket* packet) = 0;
};
