// Records, properties and the small rules of the component: defaults, the time stamp formula,
// duration texts, the codec-thread share and the worker priorities.

#include "codec_threads.h"
#include "engine_test_support.h"
#include "thread_priority.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A value of -1, or AV_NOPTS_VALUE for times, marks a field as not given, so a real 0 can be told
// apart from "unset". AudioSync, Target and TargetNorm default to 0 instead, and TargetDefaultNorm
// to 1.
TEST(EngineRecords, DefaultsMarkEveryFieldUnset) {
    const TInputOptions in;
    EXPECT_EQ(in.StartTime, AV_NOPTS_VALUE);
    EXPECT_EQ(in.ProgramID, -1);
    EXPECT_TRUE(in.FileName.empty() && in.FileFormat.empty() && in.ExtOptions.empty());

    const TOutputOptions out;
    for (int value :
         {out.PacketSize, out.MuxRate, out.AudioVolume, out.AudioChannels, out.AudioSampleRate,
          out.AudioBitrate, out.AudioBitrateTolerance, out.CropTop, out.CropBottom, out.CropLeft,
          out.CropRight, out.GOPSize, out.VideoBitrate, out.VideoMaxRate, out.VideoMinRate,
          out.VideoBitrateTolerance, out.VideoBufSize, out.VideoSync})
        EXPECT_EQ(value, -1);
    EXPECT_EQ(out.MuxDelay, -1.0f);
    EXPECT_EQ(out.MuxPreload, -1.0f);
    // AudioSync is the only sync field that starts at 0; VideoSync, in the list above, starts at
    // -1.
    EXPECT_EQ(out.AudioSync, 0);
    EXPECT_EQ(out.StartTime, AV_NOPTS_VALUE);
    EXPECT_EQ(out.RecordingTime, AV_NOPTS_VALUE);
    EXPECT_EQ(out.Target, 0);
    EXPECT_EQ(out.TargetNorm, 0);
    EXPECT_EQ(out.TargetDefaultNorm, 1);
    EXPECT_FALSE(out.DisableAudio || out.DisableVideo || out.DisableSubtitle || out.InputSync ||
                 out.CopyTimestamps || out.VideoHook || out.Join);
    EXPECT_EQ(out.StreamInfo.Timestamp, -1.0);
    EXPECT_EQ(out.StreamInfo.Year, -1);
    EXPECT_EQ(out.StreamInfo.Track, -1);

    const TProgressInfo progress;
    EXPECT_EQ(progress.FileIndex, -1);
    EXPECT_EQ(progress.TotalDuration, -1);
    const THookInfo hook;
    // A fresh hook record asks for an update by default and does not ask the hook to stop.
    EXPECT_TRUE(hook.Update);
    EXPECT_FALSE(hook.StopHook);
}

// The cases fit seconds = round((dateTime - 25569) * 86400 - offsetSec). For example, (40179.5 -
// 25569) * 86400 = 1262347200, and subtracting 8 * 3600 = 28800 for UTC+8 gives 1262318400. For
// UTC-5, adding 18000 gives 1262365200.
TEST(EngineRecords, TimestampIsLocalDateTimeInUnixSeconds) {
    struct Case {
        double dateTime;
        long offsetSec;
        int64_t seconds;
    };
    const Case cases[] = {
        {25569.0, 0, 0},                     // 1970-01-01 00:00 UTC
        {40179.5, 8 * 3600, 1262318400},     // 2010-01-01 12:00 at UTC+8 = 04:00 UTC
        {40179.5, -5 * 3600, 1262365200},    // 2010-01-01 12:00 at UTC-5 = 17:00 UTC
        {25569.0 + 1.0 / 86400 * 0.4, 0, 0}, // rounds to the nearest second
        {25569.0 + 1.0 / 86400 * 0.6, 0, 1},
    };
    // The last two cases sit 0.4 s and 0.6 s past the epoch: the first rounds down to 0 and the
    // second up to 1, so the result is rounded rather than truncated.
    for (const Case& c : cases)
        EXPECT_EQ(DateTimeToUnixSeconds(c.dateTime, c.offsetSec), c.seconds) << c.dateTime;
    // 0 stands for the current time.
    EXPECT_EQ(StreamTimestampSeconds(0, 1700000000), 1700000000);
}

// The text is microseconds shown as seconds with six decimals: 61000001 gives 61 whole seconds and
// 1 microsecond. For -250000 the whole-second part is 0, yet the text still carries the minus
// sign.
TEST(EngineRecords, DurationTextIsExactToTheMicrosecond) {
    EXPECT_EQ(DurationOptionText(0), "0.000000");
    EXPECT_EQ(DurationOptionText(1500000), "1.500000");
    EXPECT_EQ(DurationOptionText(61000001), "61.000001");
    EXPECT_EQ(DurationOptionText(-250000), "-0.250000");
}

// The component starts idle with no tasks, so NextTask is -1, and it already holds a probe object
// before any task is added.
TEST(EngineProperties, DefaultsAndTheProgressIntervalFloor) {
    TFFEngine engine;
    EXPECT_EQ(engine.Version(), "3.3");
    EXPECT_FALSE(engine.Preview());
    EXPECT_FALSE(engine.PreviewBitmap());
    EXPECT_EQ(engine.ProgressInterval(), 500);
    EXPECT_EQ(engine.ThreadPriority(), tpNormal);
    EXPECT_TRUE(engine.TriggerEventInMainThread());
    EXPECT_EQ(engine.TaskCount(), 0);
    EXPECT_FALSE(engine.Working());
    EXPECT_EQ(engine.NextTask(), -1);
    EXPECT_NE(engine.Probe(), nullptr);

    // Intervals below 100 (50, and even the negative -3) are raised to 100; 100 and above are
    // stored as given.
    const std::pair<int, int> intervals[] = {
        {50, 100}, {100, 100}, {-3, 100}, {101, 101}, {2000, 2000}};
    for (auto [given, stored] : intervals) {
        engine.SetProgressInterval(given);
        EXPECT_EQ(engine.ProgressInterval(), stored) << given;
    }
}

// The cases fit max(1, cores / tasks). For example, 8 cores shared by 3 tasks gives 2, and 2 cores
// shared by 3 tasks gives 0, raised to 1. With 0 cores and 0 tasks the result is still 1 rather
// than a division by zero.
TEST(CodecThreads, BoundSharesTheCoresAmongRunningTasks) {
    struct Case {
        int cores, tasks, bound;
    };
    const Case cases[] = {{2, 1, 2}, {2, 2, 1}, {2, 3, 1}, {8, 3, 2}, {1, 1, 1}, {0, 0, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(CodecThreadBound(c.cores, c.tasks), c.bound) << c.cores << "/" << c.tasks;
}

TEST(CodecThreads, ChoiceFollowsCodecAndPictureSize) {
    struct Case {
        int bound;
        TVideoStreamHint hint;
        int threads;
    };
    // For H.264 and HEVC the choice is bound + bound / 2 at any picture size, so 4 gives 6 and 2
    // gives 3. For MPEG-4 it is 1 up to 352x288 and the bound above that. A bound of 1 always
    // gives 1.
    const Case cases[] = {
        {4, {AV_CODEC_ID_H264, 320, 240}, 6}, // x264 gains at every size, beyond the cores
        {4, {AV_CODEC_ID_H264, 1280, 720}, 6}, {2, {AV_CODEC_ID_HEVC, 1280, 720}, 3},
        {4, {AV_CODEC_ID_MPEG4, 320, 240}, 1}, // a small MPEG-4 picture loses
        {4, {AV_CODEC_ID_MPEG4, 352, 288}, 1}, {4, {AV_CODEC_ID_MPEG4, 720, 576}, 4},
        {4, {AV_CODEC_ID_MPEG4, 0, 0}, 4},     // unknown size counts as large
        {1, {AV_CODEC_ID_H264, 1280, 720}, 1}, // never beyond the bound
    };
    for (const Case& c : cases)
        EXPECT_EQ(VideoStreamThreads(c.bound, c.hint), c.threads)
            << avcodec_get_name(c.hint.Codec) << " " << c.hint.Width << "x" << c.hint.Height;
    // With no video streams a task gets 1 thread. With two streams the task takes the larger
    // choice: the small MPEG-4 stream gives 1 and the H.264 one gives 2 + 1 = 3.
    EXPECT_EQ(TaskVideoThreads(2, {}), 1);
    EXPECT_EQ(TaskVideoThreads(2, {{AV_CODEC_ID_MPEG4, 176, 144}, {AV_CODEC_ID_H264, 176, 144}}),
              3);
}

TEST(ThreadPriorities, MapOntoNiceValuesInOrder) {
    const TThreadPriority order[] = {tpIdle,   tpLowest,  tpLower,       tpNormal,
                                     tpHigher, tpHighest, tpTimeCritical};
    // The ends of the scale are fixed at the full nice range: idle is 19 and time-critical is -20,
    // with normal at 0.
    EXPECT_EQ(ThreadPriorityNice(tpIdle), 19);
    EXPECT_EQ(ThreadPriorityNice(tpNormal), 0);
    EXPECT_EQ(ThreadPriorityNice(tpTimeCritical), -20);
    // Each step up the order must give a strictly lower nice value, so no two priorities share a
    // nice level.
    for (size_t i = 1; i < std::size(order); ++i)
        EXPECT_LT(ThreadPriorityNice(order[i]), ThreadPriorityNice(order[i - 1]));
}

// Trial function that accepts only nice values of 0 or above: lowering a thread's priority
// succeeds, and every raise above normal is refused.
bool RefuseRaising(int nice) {
    return nice >= 0;
}

TEST(ThreadPriorities, ARefusedRaiseKeepsNormalAndIsLoggedOnce) {
    // The trial hook replaces the real priority change for this test, so the refusal can be
    // produced without depending on the process's limits.
    SetThreadPriorityTrialForTest(&RefuseRaising);
    ClearLogLines();
    TFFEngine engine;
    // tpLower maps to a positive nice value, which the trial accepts, so it is kept as asked.
    EXPECT_EQ(EffectiveThreadPriority(tpLower, &engine), tpLower);
    // A refused raise falls back to tpNormal rather than to the nearest accepted level.
    EXPECT_EQ(EffectiveThreadPriority(tpHighest, &engine), tpNormal);
    EXPECT_EQ(EffectiveThreadPriority(tpTimeCritical, &engine), tpNormal);
    const auto lines = LogLines();
    // Only the first refusal is logged, and the line names the priority that was refused.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) {
                                return l.find("Thread priority tpHighest") != std::string::npos;
                            }),
              1);
    // Counting every priority line shows that the second refusal, for tpTimeCritical, adds no line
    // of its own.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) {
                                return l.find("Thread priority") != std::string::npos;
                            }),
              1);
    // Restores the default trial, so later tests change real thread priorities again.
    SetThreadPriorityTrialForTest(nullptr);
}

} // namespace
