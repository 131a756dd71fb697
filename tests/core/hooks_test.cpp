// Frame hooks: the custom hook with its bitmap, frame-hook modules, and the preview.

#include "path_test_support.h"

#include "ffmpeg_exception.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

using namespace pathtest;
using fixtures::Fixture;

namespace {

// Runs the VCD fixture through TCustomFFmpeg with a user hook, a hook module or preview callbacks
// attached, and checks how often they are called and what they do to the written pictures. Most
// job tests share kShortMpeg4, which encodes ten MPEG-4 pictures without audio, so each run is
// short and has a known picture count. The encoder is lossy, so pixel effects are judged by
// comparing MeanLuma over a 24×24 patch with a plain run of the same input. SplitHookArguments,
// PreviewCaption and TFrameToBitmap are tested directly, without a job.
const TOptions kShortMpeg4 = {{"vcodec", "mpeg4"}, {"qscale", "2"}, {"vframes", "10"}, {"an", "1"}};

// The custom hook's box: white in the bitmap, limited-range white (235) in the picture.
constexpr int kBoxX = 100, kBoxY = 100, kBoxSize = 40;

// Reads the whole file as text. If the file cannot be opened the result is empty, and the module
// test's searches then fail.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST_F(JobTest, HookThatStopsOnTheFirstFrameIsCalledOnce) {
    TCustomFFmpeg job(20);
    int calls = 0;
    // The hook sets stopHook on its first call, so it is never called again. The job itself goes
    // on and encodes all ten pictures. Frame numbers start at 1, and the bitmap has the input's
    // 352×288 size.
    job.OnCustomHook = [&](TCustomFFmpeg*, TBitmap* bitmap, bool& stopHook, bool&, int64_t,
                           int frameNumber) {
        ++calls;
        EXPECT_EQ(frameNumber, 1);
        EXPECT_EQ(bitmap->Width(), 352);
        EXPECT_EQ(bitmap->Height(), 288);
        stopHook = true;
    };
    const std::string output = Out("stop.avi");
    RunJob(job, {}, fixtures::Path(Fixture::VcdPalDat), kShortMpeg4, output);
    EXPECT_EQ(calls, 1);
    // Stopping the hook does not stop the job: all ten pictures decode from the output.
    EXPECT_EQ(fixtures::CountDecoded(output, "video"), 10);
}

TEST_F(JobTest, HookDrawingAWhiteBoxChangesTheOutputThere) {
    const std::string input = fixtures::Path(Fixture::VcdPalDat);
    const std::string plain = Out("plain.avi");
    const std::string boxed = Out("boxed.avi");
    {
        TCustomFFmpeg job(20);
        RunJob(job, {}, input, kShortMpeg4, plain);
    }
    TCustomFFmpeg job(20);
    int calls = 0, lastFrame = 0;
    job.OnCustomHook = [&](TCustomFFmpeg*, TBitmap* bitmap, bool&, bool&, int64_t,
                           int frameNumber) {
        ++calls;
        lastFrame = frameNumber;
        // TBitmap has lock and unlock, so the guard holds it for the whole drawing.
        std::lock_guard lk(*bitmap);
        bitmap->FillRect(kBoxX, kBoxY, kBoxSize, kBoxSize, 255, 255, 255);
    };
    RunJob(job, {}, input, kShortMpeg4, boxed);
    // With vframes 10 there are at least ten calls. The last frame number equals the number of
    // calls.
    EXPECT_GE(calls, 10);
    EXPECT_EQ(calls, lastFrame);
    // The 24×24 patch starts 8 pixels inside the 40-pixel box and ends 8 pixels before its far
    // edge (8 + 24 = 32), so it lies wholly within the box. The plain run averages below 200
    // there, and the boxed one above 225.
    const double before = MeanLuma(plain, 0, kBoxX + 8, kBoxY + 8, 24, 24);
    const double after = MeanLuma(boxed, 0, kBoxX + 8, kBoxY + 8, 24, 24);
    EXPECT_LT(before, 200);
    EXPECT_GT(after, 225);
    // Outside the box the picture is what it was.
    EXPECT_NEAR(MeanLuma(boxed, 0, 8, 8, 24, 24), MeanLuma(plain, 0, 8, 8, 24, 24), 3);
}

TEST_F(JobTest, HookThatThrowsLeavesTheFrameAndIsCalledAgain) {
    const std::string input = fixtures::Path(Fixture::VcdPalDat);
    const std::string plain = Out("plain.avi");
    const std::string thrown = Out("thrown.avi");
    {
        TCustomFFmpeg job(20);
        RunJob(job, {}, input, kShortMpeg4, plain);
    }
    // TLogCapture collects the job's log during this run, so the handler's error text can be
    // looked up afterwards.
    TLogCapture log;
    TCustomFFmpeg job(20);
    int calls = 0;
    job.OnCustomHook = [&](TCustomFFmpeg*, TBitmap* bitmap, bool&, bool&, int64_t, int) {
        ++calls;
        bitmap->FillRect(kBoxX, kBoxY, kBoxSize, kBoxSize, 255, 255, 255);
        // The throw follows the drawing, so the box area must match the plain run within 3. This
        // shows that a throwing handler's changes are not written.
        throw std::runtime_error("handler failed");
    };
    RunJob(job, {}, input, kShortMpeg4, thrown);
    EXPECT_GE(calls, 10);
    // The job logs the exception's text after this prefix and keeps calling the hook on every
    // following frame.
    EXPECT_TRUE(log.Contains("Error occurs OnCustomHook: handler failed"));
    EXPECT_NEAR(MeanLuma(thrown, 0, kBoxX + 8, kBoxY + 8, 24, 24),
                MeanLuma(plain, 0, kBoxX + 8, kBoxY + 8, 24, 24), 3);
}

TEST_F(JobTest, HookModuleIsLoadedConfiguredCalledPerFrameAndReleased) {
    const std::string logFile = Out("module.log");
    const std::string output = Out("module.avi");
    TCustomFFmpeg job(20);
    // The value is split at the bars into the module path, the log file and the luma. Configure
    // therefore gets argc 3, with the log file in argv[1] and "200" in argv[2].
    const std::string value = std::string(KD_TEST_HOOK_MODULE) + "|" + logFile + "|200";
    RunJob(job, {{"vhook", value}}, fixtures::Path(Fixture::VcdPalDat), kShortMpeg4, output);
    const std::string text = ReadFile(logFile);
    // rfind from position 0 checks that the log starts with Configure's line.
    EXPECT_EQ(text.rfind("configure 3 200\n", 0), 0u) << text;
    int released = -1;
    const size_t at = text.find("release ");
    ASSERT_NE(at, std::string::npos) << text;
    // The count starts after "release ", which is 8 characters long. Release writes the number of
    // Process calls, which must be at least one per encoded picture.
    released = std::stoi(text.substr(at + 8));
    // The patch from (20, 20) to (43, 43) lies inside the module's square from (16, 16) to (47,
    // 47). Limited-range 200 reads back as (200 − 16) × 255 / 219 ≈ 214.3, checked within 4.
    EXPECT_GE(released, 10);
    // Luma 200 of the limited range reads back as full-range grey.
    EXPECT_NEAR(MeanLuma(output, 0, 20, 20, 24, 24), (200 - 16) * 255.0 / 219, 4);
}

TEST_F(JobTest, HookModuleWithoutProcessFailsTheOption) {
    TCustomFFmpeg job(20);
    // The option is set straight on the pending settings, with no run, so the module's failure
    // shows when the option is set.
    job.Reset();
    const std::string value = std::string(KD_TEST_HOOK_MODULE_NO_PROCESS) + "|x|1";
    try {
        // A module without a Process function is rejected when the option is set. The message ends
        // with the full option value, and no module is left in use.
        SetOption(job.Pending, job, "vhook", value);
        FAIL() << "the option was accepted";
    } catch (const FFmpegException& e) {
        EXPECT_EQ(std::string(e.what()), "Failed to add video hook function: " + value);
    }
    EXPECT_FALSE(job.FrameHookModulesInUse());
}

TEST_F(JobTest, HookModuleThatCannotBeLoadedFailsTheOption) {
    TCustomFFmpeg job(20);
    job.Reset();
    // Nothing was ever written at this path, so loading fails and SetOption throws.
    const std::string value = Out("no_such_module.so");
    EXPECT_THROW(SetOption(job.Pending, job, "vhook", value), FFmpegException);
}

TEST(HookArguments, SplitAtBarsOrSpaces) {
    using V = std::vector<std::string>;
    // A value with bars splits only at the bars, and spaces stay inside the pieces. Without bars,
    // it splits at runs of spaces, and the empty pieces between double spaces are dropped.
    EXPECT_EQ(SplitHookArguments("a.so|x y|z"), (V{"a.so", "x y", "z"}));
    EXPECT_EQ(SplitHookArguments("a.so x  y"), (V{"a.so", "x", "y"}));
    std::string many = "m.so";
    for (int i = 0; i < 80; ++i)
        many += " a";
    // "m.so" and 80 "a" pieces make 81, which is cut to 64.
    EXPECT_EQ(SplitHookArguments(many).size(), 64u);
}

TEST_F(JobTest, PreviewBitmapAtMostOncePerInterval) {
    struct Case {
        int64_t intervalUs;
        int expected; // 10 pictures encoded
    } cases[] = {{0, 10}, {int64_t{1} << 40, 1}};
    for (const Case& c : cases) {
        TCustomFFmpeg job(20);
        // The preview callback is called only when this flag is set.
        job.SetHookFlags(kHookFlagPreviewBitmap);
        job.PreviewInterval = c.intervalUs;
        int previews = 0;
        job.OnPreviewBitmap = [&](TCustomFFmpeg*, TBitmap* bitmap, int64_t, int) {
            ++previews;
            EXPECT_EQ(bitmap->Width(), 352);
            EXPECT_EQ(bitmap->Height(), 288);
        };
        RunJob(job, {}, fixtures::Path(Fixture::VcdPalDat), kShortMpeg4, Out("preview.avi"));
        EXPECT_EQ(previews, c.expected) << c.intervalUs;
    }
}

TEST_F(JobTest, ClosingThePreviewWindowStopsItsPicturesOnly) {
    // ShowPicture returning false tells the job that the user closed the window.
    struct FakeWindow : IPreviewWindow {
        int* shown;
        explicit FakeWindow(int* counter) : shown(counter) {}
        bool ShowPicture(const TBitmap& bitmap, int, int64_t) override {
            EXPECT_EQ(bitmap.Width(), 352);
            return ++*shown < 3; // the user closes it on the third picture
        }
    };
    int shown = 0, windows = 0;
    // The factory counts the windows created. It is reset to nullptr after the run, so later tests
    // get the default again.
    SetPreviewWindowFactory([&] {
        ++windows;
        return std::make_unique<FakeWindow>(&shown);
    });
    TCustomFFmpeg job(20);
    job.SetHookFlags(kHookFlagPreviewWindow);
    job.PreviewInterval = 0;
    const std::string output = Out("window.avi");
    RunJob(job, {}, fixtures::Path(Fixture::VcdPalDat), kShortMpeg4, output);
    SetPreviewWindowFactory(nullptr);
    EXPECT_EQ(windows, 1);
    // ShowPicture returns false on its third call. After that, the job clears
    // kHookFlagPreviewWindow and shows nothing more, but it still encodes all ten pictures.
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(job.HookFlags() & kHookFlagPreviewWindow, 0);
    EXPECT_EQ(fixtures::CountDecoded(output, "video"), 10);
}

TEST(PreviewCaption, HoursMinutesSecondsMilliseconds) {
    // 3723004000 µs is 3723 s and 4 ms, which is 1 h, 2 min, 3 s and 4 ms.
    EXPECT_EQ(PreviewCaption(3723004000LL), "01:02:03.004");
    EXPECT_EQ(PreviewCaption(0), "00:00:00.000");
    EXPECT_EQ(PreviewCaption(AV_NOPTS_VALUE), "N/A");
}

TEST(FrameToBitmap, EvenBgrPictureIsUsedWithoutConversion) {
    // 4×2 BGR with rows of exactly the bitmap's length: taken as it is, and written back.
    alignas(16) uint8_t pixels[2][12];
    // Each byte holds its own index, so row 1 starts with 12.
    for (int i = 0; i < 24; ++i)
        pixels[i / 12][i % 12] = static_cast<uint8_t>(i);
    // BGR24 is packed into plane 0, so the other planes stay null.
    uint8_t* data[4] = {&pixels[0][0]};
    int linesize[4] = {12};
    TFrameToBitmap converter;
    ASSERT_TRUE(converter.ToBitmap(data, linesize, AV_PIX_FMT_BGR24, 4, 2));
    // UsedSourceDirectly means the bitmap's pixels are the caller's buffer, so FromBitmap writes
    // into data.
    EXPECT_TRUE(converter.UsedSourceDirectly());
    EXPECT_EQ(converter.Bitmap()->ScanLine(1)[0], 12);
    // The first colour value lands in byte 0 and the third in byte 2 of the BGR pixel.
    converter.Bitmap()->FillRect(0, 0, 1, 1, 9, 8, 7);
    ASSERT_TRUE(converter.FromBitmap(data, linesize, AV_PIX_FMT_BGR24, 4, 2));
    EXPECT_EQ(pixels[0][0], 9);
    EXPECT_EQ(pixels[0][2], 7);
    // An odd width needs the scaler.
    ASSERT_TRUE(converter.ToBitmap(data, linesize, AV_PIX_FMT_BGR24, 3, 2));
    EXPECT_FALSE(converter.UsedSourceDirectly());
}
