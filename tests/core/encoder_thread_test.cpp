// The video encoder on a thread of its own: the same packets as encoding in place, failures
// passed back to the run thread, and an end without draining while pictures still wait.

#include "encoder_thread.h"
#include "ff_loader.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/crc.h>
}

#include <string>
#include <vector>

namespace {

class EncoderThreadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(FFLoader().LoadLibs(kEngineLibraries)); }
};

// MPEG-4 at 176x144 with B-frames, so that the encoder holds pictures back.
avp::CodecContextPtr OpenMpeg4() {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    avp::CodecContextPtr enc(avcodec_alloc_context3(codec));
    enc->width = 176;
    enc->height = 144;
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    enc->time_base = {1, 25};
    enc->max_b_frames = 2;
    enc->bit_rate = 200000;
    if (avcodec_open2(enc.get(), codec, nullptr) < 0)
        enc.reset();
    return enc;
}

// Picture `n` of a moving gradient.
avp::FramePtr Picture(int n) {
    avp::FramePtr f = avp::MakeFrame();
    f->format = AV_PIX_FMT_YUV420P;
    f->width = 176;
    f->height = 144;
    if (av_frame_get_buffer(f.get(), 0) < 0)
        return nullptr;
    for (int p = 0; p < 3; ++p) {
        const int w = p ? 88 : 176, h = p ? 72 : 144;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                f->data[p][y * f->linesize[p] + x] = static_cast<uint8_t>(x * 3 + y + n * 5 + p);
    }
    f->pts = n;
    return f;
}

// What identifies a packet: its times, flags and a checksum of its data.
std::string Describe(const AVPacket* pkt) {
    const uint32_t crc =
        av_crc(av_crc_get_table(AV_CRC_32_IEEE), 0, pkt->data, static_cast<size_t>(pkt->size));
    return std::to_string(pkt->pts) + "/" + std::to_string(pkt->dts) + "/" +
           std::to_string(pkt->flags) + "/" + std::to_string(crc);
}

constexpr int kPictures = 40;

TEST_F(EncoderThreadTest, GivesTheSamePacketsInTheSameOrderAsEncodingInPlace) {
    std::vector<std::string> inPlace;
    {
        avp::CodecContextPtr enc = OpenMpeg4();
        ASSERT_TRUE(enc);
        avp::PacketPtr pkt = avp::MakePacket();
        for (int n = 0; n <= kPictures; ++n) {
            avp::FramePtr f = n < kPictures ? Picture(n) : nullptr;
            ASSERT_GE(avcodec_send_frame(enc.get(), f.get()), 0);
            while (avcodec_receive_packet(enc.get(), pkt.get()) >= 0) {
                inPlace.push_back(Describe(pkt.get()));
                av_packet_unref(pkt.get());
            }
        }
    }
    EXPECT_EQ(inPlace.size(), static_cast<size_t>(kPictures));
    // Queues of one, of an odd length, and longer than a few pictures sent in all (the end must
    // wake an encoder that waits for a half-full queue).
    for (const size_t depth : {size_t{1}, size_t{3}, size_t{64}}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        std::vector<std::string> threaded;
        avp::CodecContextPtr enc = OpenMpeg4();
        ASSERT_TRUE(enc);
        avp::PacketPtr pkt = avp::MakePacket();
        TEncoderThread thread(enc.get(), depth);
        // Each picture is freed by the caller right after it was sent: the queue's reference
        // keeps its buffer alive until the encoder has taken it.
        for (int n = 0; n < kPictures; ++n) {
            avp::FramePtr f = Picture(n);
            ASSERT_EQ(thread.Send(f.get()), 0);
            int ret;
            while ((ret = thread.Receive(pkt.get(), false)) > 0) {
                threaded.push_back(Describe(pkt.get()));
                av_packet_unref(pkt.get());
            }
            ASSERT_EQ(ret, 0);
        }
        ASSERT_EQ(thread.Send(nullptr), 0);
        int ret;
        while ((ret = thread.Receive(pkt.get(), true)) > 0) {
            threaded.push_back(Describe(pkt.get()));
            av_packet_unref(pkt.get());
        }
        EXPECT_EQ(ret, 0);
        EXPECT_EQ(thread.Receive(pkt.get(), true), 0) << "the end is reported again";
        EXPECT_EQ(threaded, inPlace);
    }
}

TEST_F(EncoderThreadTest, AFailureReachesTheRunThreadAndLaterSendsDoNotWait) {
    // MP2 takes 1152 samples a frame; a larger frame is refused by the library.
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP2);
    avp::CodecContextPtr enc(avcodec_alloc_context3(codec));
    enc->sample_fmt = AV_SAMPLE_FMT_S16;
    enc->sample_rate = 44100;
    enc->bit_rate = 128000;
    av_channel_layout_default(&enc->ch_layout, 2);
    ASSERT_GE(avcodec_open2(enc.get(), codec, nullptr), 0);
    avp::FramePtr f = avp::MakeFrame();
    f->format = AV_SAMPLE_FMT_S16;
    f->sample_rate = 44100;
    f->nb_samples = 4000;
    av_channel_layout_default(&f->ch_layout, 2);
    ASSERT_GE(av_frame_get_buffer(f.get(), 0), 0);
    av_samples_set_silence(f->extended_data, 0, f->nb_samples, 2, AV_SAMPLE_FMT_S16);

    TEncoderThread thread(enc.get(), 1);
    avp::PacketPtr pkt = avp::MakePacket();
    ASSERT_EQ(thread.Send(f.get()), 0);
    EXPECT_EQ(thread.Receive(pkt.get(), true), AVERROR(EINVAL));
    // With a queue of one, a send that waited for room would never return.
    EXPECT_EQ(thread.Send(f.get()), AVERROR(EINVAL));
    EXPECT_EQ(thread.Send(nullptr), AVERROR(EINVAL));
    EXPECT_EQ(thread.Receive(pkt.get(), true), AVERROR(EINVAL));
}

TEST_F(EncoderThreadTest, EndsWithoutDrainingWhilePicturesStillWait) {
    avp::CodecContextPtr enc = OpenMpeg4();
    ASSERT_TRUE(enc);
    {
        TEncoderThread thread(enc.get(), 8);
        for (int n = 0; n < 8; ++n) {
            avp::FramePtr f = Picture(n);
            ASSERT_EQ(thread.Send(f.get()), 0);
        }
    } // the queued references are freed with the thread (the leak checker tells otherwise)
    // The encoder is usable again on this thread.
    avp::FramePtr f = Picture(100);
    EXPECT_GE(avcodec_send_frame(enc.get(), f.get()), 0);
}

} // namespace
