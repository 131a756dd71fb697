// The picture events: OnCustomHook in the job's thread with a bitmap the handler may draw on,
// OnPreviewBitmap through the main thread.

#include "engine_test_support.h"

#include "av_ptr.h"
#include "bgr_bitmap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using HooksTest = EngineTest;

// Mean of the luma plane of the first decoded picture of `path`; -1 when none decodes.
double FirstPictureLuma(const std::string& path) {
    // Decodes the first video stream only until the decoder yields its first frame, then averages
    // plane 0 over width × height bytes. Each row is read from its own linesize offset, because
    // rows may be padded beyond the width.
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    avp::InputFormatPtr ic(raw);
    if (avformat_find_stream_info(ic.get(), nullptr) < 0)
        return -1;
    const int index = av_find_best_stream(ic.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return -1;
    const AVCodecParameters* par = ic->streams[index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    avp::CodecContextPtr dec(avcodec_alloc_context3(codec));
    if (!dec || avcodec_parameters_to_context(dec.get(), par) < 0 ||
        avcodec_open2(dec.get(), codec, nullptr) < 0)
        return -1;
    avp::PacketPtr pkt = avp::MakePacket();
    avp::FramePtr frame = avp::MakeFrame();
    while (av_read_frame(ic.get(), pkt.get()) >= 0) {
        const bool ours = pkt->stream_index == index;
        // Packets of other streams are not sent, and a packet the decoder refuses is skipped along
        // with them.
        const int sent = ours ? avcodec_send_packet(dec.get(), pkt.get()) : 0;
        av_packet_unref(pkt.get());
        if (!ours || sent < 0)
            continue;
        // The decoder may need several packets before a frame comes out; until then the loop
        // simply reads the next packet.
        if (avcodec_receive_frame(dec.get(), frame.get()) == 0) {
            double sum = 0;
            for (int y = 0; y < frame->height; ++y)
                for (int x = 0; x < frame->width; ++x)
                    sum += frame->data[0][y * frame->linesize[0] + x];
            return sum / (frame->width * frame->height);
        }
    }
    return -1;
}

// Hooks only the first task and checks the handler's thread, the count of calls, consecutive frame
// numbers and the picture width. The handler fills each picture black, so the hooked output's
// first picture must be dark while the plain task's stays bright.
TEST_P(HooksTest, CustomHookRunsInTheJobsThreadAndItsDrawingReachesTheOutput) {
    TestEngine engine;
    TerminateRecorder recorder;
    recorder.Attach(engine);
    std::atomic<int> calls{0};
    std::atomic<bool> onMain{false};
    std::atomic<int> badIndex{0};
    std::atomic<int> lastFrame{0};
    std::atomic<int> width{0};
    engine.OnCustomHook = [&](TCustomFFEngine*, PHookInfo info) {
        ++calls;
        onMain = onMain || Dispatcher().IsMainThread();
        if (info->TaskIndex != 0 || !info->Update || info->StopHook)
            ++badIndex;
        // lastFrame starts at 0, so the first FrameNumber must be 1 and each later one must be one
        // more than the last.
        if (info->FrameNumber != lastFrame + 1)
            ++badIndex;
        lastFrame = info->FrameNumber;
        width = info->Bitmap->Width();
        info->Bitmap->FillRect(0, 0, info->Bitmap->Width(), info->Bitmap->Height(), 0, 0, 0);
    };
    ASSERT_EQ(engine.AddTask(Dat()), 0);
    TOutputOptions out = SmallAvi();
    out.VideoHook = true;
    ASSERT_TRUE(engine.SetOutputFile(0, Out("hooked.avi"), &out)) << engine.LastError();
    // This second task is the bright comparison file, and it must bring no hook calls.
    AddAviTask(engine, "plain.avi"); // no VideoHook: its frames are not handed out
    engine.StartTask(1);
    ASSERT_TRUE(recorder.WaitFinal());
    EXPECT_EQ(calls.load(), 75); // 3 s at 25 fps
    EXPECT_FALSE(onMain.load());
    EXPECT_EQ(badIndex.load(), 0);
    EXPECT_EQ(width.load(), 352); // the decoded picture, before scaling
    EXPECT_LT(FirstPictureLuma(Out("hooked.avi")), 20.0);
    EXPECT_GT(FirstPictureLuma(Out("plain.avi")), 40.0);
}

// The handler sets StopHook and clears Update on its first call. That allows exactly one call and
// keeps the picture from being replaced, so the output stays bright. StartTask(0) runs the task in
// this thread, so the final event is checked without waiting.
TEST_P(HooksTest, AHookThatStopsIsNotCalledAgain) {
    TestEngine engine;
    TerminateRecorder recorder;
    recorder.Attach(engine);
    std::atomic<int> calls{0};
    engine.OnCustomHook = [&](TCustomFFEngine*, PHookInfo info) {
        ++calls;
        info->StopHook = true;
        info->Update = false;
    };
    ASSERT_EQ(engine.AddTask(Dat()), 0);
    TOutputOptions out = SmallAvi();
    out.VideoHook = true;
    ASSERT_TRUE(engine.SetOutputFile(0, Out("once.avi"), &out)) << engine.LastError();
    engine.StartTask(0);
    ASSERT_TRUE(recorder.FinalArrived());
    EXPECT_EQ(calls.load(), 1);
    EXPECT_TRUE(recorder.Events()[0].Finished);
    EXPECT_GT(FirstPictureLuma(Out("once.avi")), 40.0);
}

// The counters are plain ints because the handler is expected on the main thread only. Each event
// off that thread, for another task, without a bitmap, not 176x144, or with a frame number below 1
// counts as wrong.
TEST_P(HooksTest, PreviewBitmapsArriveOnTheMainThread) {
    TestEngine engine;
    engine.SetPreviewBitmap(true);
    TerminateRecorder recorder;
    recorder.Attach(engine);
    int previews = 0;
    int wrong = 0;
    engine.OnPreviewBitmap = [&](TCustomFFEngine*, TPreviewInfo info) {
        ++previews;
        if (!Dispatcher().IsMainThread() || info.TaskIndex != 0 || !info.Bitmap ||
            info.Bitmap->Width() != 176 || info.Bitmap->Height() != 144 || info.FrameNumber < 1)
            ++wrong;
    };
    AddAviTask(engine, "preview.avi", LongDat());
    engine.StartTask(1);
    ASSERT_TRUE(recorder.WaitFinal());
    EXPECT_GE(previews, 1);
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(recorder.Events()[0].Finished);
}

KD_IN_BOTH_TASK_PROCESSES(HooksTest);

} // namespace
