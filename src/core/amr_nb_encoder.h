#pragma once

// AMR-NB through libopencore-amrnb, for the formats of the catalogue that name
// "libopencore_amrnb" while the installed libavcodec has no such encoder. The packets carry the
// AMR storage-format frame header byte, as the "amr" muxer (and the 3GP muxer) want them.

#include "external_encoder.h"

#include <cstdint>
#include <deque>
#include <vector>

class TAmrNbEncoder : public IExternalEncoder {
public:
    static constexpr int kSampleRate = 8000;
    static constexpr int kFrameSamples = 160;

    // The mode is the highest AMR-NB rate not above `bitRate` (4750 at least).
    explicit TAmrNbEncoder(int64_t bitRate);
    ~TAmrNbEncoder() override;
    TAmrNbEncoder(const TAmrNbEncoder&) = delete;
    TAmrNbEncoder& operator=(const TAmrNbEncoder&) = delete;

    // Fills a codec context with what the stream is: AMR-NB, 8000 Hz mono s16, 160 samples per
    // frame, time base 1/8000, the bit rate of the chosen mode.
    static void Describe(AVCodecContext* ctx);
    // Bit rate of the mode chosen for `bitRate`.
    static int ModeBitRate(int64_t bitRate);

    // True when the library's state could be made.
    bool Ok() const { return state_ != nullptr; }

    int SendFrame(const AVFrame* frame) override;
    int ReceivePacket(AVPacket* packet) override;

private:
    void EncodeBlock(const int16_t* samples);

    void* state_ = nullptr;
    int mode_ = 0;
    std::vector<int16_t> pending_; // samples not yet a whole frame
    int64_t nextPts_ = AV_NOPTS_VALUE;
    struct TEncoded {
        std::vector<uint8_t> data;
        int64_t pts;
    };
    std::deque<TEncoded> out_;
    bool ended_ = false;
};
