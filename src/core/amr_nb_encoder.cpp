/*
 * Wraps the opencore AMR-NB encoder as a send-frame/receive-packet pair. SendFrame gathers mono
 * 16-bit samples in pending_, EncodeBlock encodes each full block into out_, and ReceivePacket
 * hands out one queued frame per call. A null frame ends input and pads a partial block with
 * silence. After that, only the queued packets remain, then AVERROR_EOF.
 */
#include "amr_nb_encoder.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <opencore-amrnb/interf_enc.h>
}

#include <algorithm>
#include <cstring>

namespace {

// Rates of the modes in ascending order; the index is what is passed as the encoder's Mode.
constexpr int kModeRates[] = {4750, 5150, 5900, 6700, 7400, 7950, 10200, 12200};
constexpr int kModeCount = static_cast<int>(sizeof kModeRates / sizeof kModeRates[0]);
// The largest storage-format frame (12.2 kbit/s: 1 header byte + 31 bytes).
constexpr int kMaxFrameBytes = 32;

// Picks the highest mode whose rate does not exceed bitRate, which relies on the ascending order.
// For example, 8000 gives mode 5 (7950), and any rate below 4750, zero included, gives mode 0.
int ModeFor(int64_t bitRate) {
    int mode = 0;
    for (int m = 0; m < kModeCount; ++m)
        if (kModeRates[m] <= bitRate)
            mode = m;
    return mode;
}

} // namespace

TAmrNbEncoder::TAmrNbEncoder(int64_t bitRate) : mode_(ModeFor(bitRate)) {
    state_ = Encoder_Interface_init(0);
}

TAmrNbEncoder::~TAmrNbEncoder() {
    if (state_ != nullptr)
        Encoder_Interface_exit(state_);
}

int TAmrNbEncoder::ModeBitRate(int64_t bitRate) {
    return kModeRates[ModeFor(bitRate)];
}

void TAmrNbEncoder::Describe(AVCodecContext* ctx) {
    ctx->codec_type = AVMEDIA_TYPE_AUDIO;
    ctx->codec_id = AV_CODEC_ID_AMR_NB;
    ctx->sample_fmt = AV_SAMPLE_FMT_S16;
    ctx->sample_rate = kSampleRate;
    av_channel_layout_uninit(&ctx->ch_layout);
    ctx->ch_layout = AV_CHANNEL_LAYOUT_MONO;
    ctx->frame_size = kFrameSamples;
    ctx->time_base = AVRational{1, kSampleRate};
    ctx->bit_rate = ModeBitRate(ctx->bit_rate);
}

void TAmrNbEncoder::EncodeBlock(const int16_t* samples) {
    TEncoded e;
    e.data.resize(kMaxFrameBytes);
    const int bytes =
        Encoder_Interface_Encode(state_, static_cast<Mode>(mode_), samples, e.data.data(), 0);
    // A negative count becomes an empty frame that is not queued, yet the timestamp below still
    // advances.
    e.data.resize(static_cast<size_t>(std::max(bytes, 0)));
    e.pts = nextPts_;
    if (nextPts_ != AV_NOPTS_VALUE)
        nextPts_ += kFrameSamples;
    if (!e.data.empty())
        out_.push_back(std::move(e));
}

int TAmrNbEncoder::SendFrame(const AVFrame* frame) {
    if (state_ == nullptr)
        return AVERROR(EINVAL);
    if (ended_)
        return AVERROR_EOF;
    if (frame == nullptr) {
        ended_ = true;
        if (!pending_.empty()) {
            pending_.resize(kFrameSamples, 0); // the last frame is filled up with silence
            EncodeBlock(pending_.data());
            pending_.clear();
        }
        return 0;
    }
    if (frame->format != AV_SAMPLE_FMT_S16 || frame->ch_layout.nb_channels != 1 ||
        frame->sample_rate != kSampleRate)
        return AVERROR(EINVAL);
    // Takes the frame's timestamp only when no leftover samples wait, since leftovers come before
    // this frame's samples.
    if (pending_.empty() && frame->pts != AV_NOPTS_VALUE)
        nextPts_ = frame->pts;
    const auto* samples = reinterpret_cast<const int16_t*>(frame->extended_data[0]);
    pending_.insert(pending_.end(), samples, samples + frame->nb_samples);
    size_t used = 0;
    // Encodes every whole block, then drops them with one erase and keeps a remainder shorter than
    // a block for the next call.
    while (pending_.size() - used >= kFrameSamples) {
        EncodeBlock(pending_.data() + used);
        used += kFrameSamples;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
    return 0;
}

int TAmrNbEncoder::ReceivePacket(AVPacket* packet) {
    if (out_.empty())
        return ended_ ? AVERROR_EOF : AVERROR(EAGAIN);
    TEncoded& e = out_.front();
    int ret = av_new_packet(packet, static_cast<int>(e.data.size()));
    if (ret < 0)
        return ret;
    std::memcpy(packet->data, e.data.data(), e.data.size());
    packet->pts = packet->dts = e.pts;
    packet->duration = kFrameSamples;
    packet->flags |= AV_PKT_FLAG_KEY;
    out_.pop_front();
    return 0;
}
