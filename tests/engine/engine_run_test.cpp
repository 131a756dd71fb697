// Running batches: single and thread mode, the order and count of OnTerminate, ClearTasks from
// the final event, stop, pause and resume, refused starts, and what the records give the output.

#include "engine_test_support.h"

#include "av_ptr.h"
#include "codec_threads.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <set>

namespace {

using RunTest = EngineTest;
using namespace std::chrono_literals;

// A tag of the output file's container ("" when absent).
std::string ContainerTag(const std::string& path, const char* key) {
    // raw starts as nullptr so avformat_open_input allocates the context itself. If the open
    // fails, the tag reads as "".
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return "";
    avp::InputFormatPtr ic(raw);
    const AVDictionaryEntry* e = av_dict_get(ic->metadata, key, nullptr, 0);
    // Flag 0 makes av_dict_get match the key without regard to case.
    return e ? e->value : "";
}

// Checks that `path` is a complete small AVI of `seconds`.
void ExpectSmallAvi(const std::string& path, double seconds) {
    // The ASSERTs below return from this helper only; the calling test goes on and records the
    // failure.
    const fixtures::MediaSummary s = fixtures::Summarize(path);
    ASSERT_TRUE(s.opened) << path << ": " << s.error;
    EXPECT_EQ(s.format, "avi");
    const fixtures::StreamSummary* v = s.first("video");
    const fixtures::StreamSummary* a = s.first("audio");
    ASSERT_NE(v, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(v->codec, "mpeg4");
    EXPECT_EQ(v->width, 176);
    EXPECT_EQ(v->height, 144);
    EXPECT_EQ(a->codec, "mp2");
    // The 0.3 s tolerance allows for the container's rounding of the duration.
    EXPECT_NEAR(s.durationSec, seconds, 0.3) << path;
}

TEST_P(RunTest, SingleModeRunsEveryTaskBeforeReturning) {
    TestEngine engine;
    TerminateRecorder recorder;
    recorder.Attach(engine);
    for (const char* name : {"s0.avi", "s1.avi", "s2.avi"})
        AddAviTask(engine, name);
    // A thread count of 0 selects single mode, in which StartTask converts every task on the
    // calling thread before it returns.
    engine.StartTask(0);
    // Nothing was pumped: every event came on this thread, before StartTask returned.
    const auto events = recorder.Events();
    // There are three task events and then one final event.
    ASSERT_EQ(events.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        // In single mode the tasks end in list order, so the event index equals the task index.
        EXPECT_EQ(events[i].TaskIndex, i);
        EXPECT_TRUE(events[i].Finished);
        EXPECT_FALSE(events[i].Exception) << events[i].ExceptionMsg;
    }
    // The final event carries TaskIndex -1 to set it apart from the task events.
    EXPECT_EQ(events[3].TaskIndex, -1);
    EXPECT_TRUE(events[3].Finished);
    EXPECT_TRUE(engine.AllDone());
    EXPECT_EQ(engine.FinishedCount(), 3);
    EXPECT_EQ(engine.PendingCount(), 0);
    EXPECT_FALSE(engine.ThreadMode());
    for (const char* name : {"s0.avi", "s1.avi", "s2.avi"})
        ExpectSmallAvi(Out(name), 3.0);
}

using ClearFromFinalTest = EngineTestWith<int>;

TEST_P(ClearFromFinalTest, ClearTasksFromTheFinalEventSucceeds) {
    // The parameter is the thread count passed to StartTask: 0 for single mode, 2 for thread mode.
    const int threads = Param();
    TestEngine engine;
    std::atomic<bool> cleared{false};
    std::string refusal;
    TerminateRecorder recorder;
    // The extra handler runs for the final event. A refusal is caught as its message, so a failure
    // shows why ClearTasks was refused instead of ending the run.
    recorder.Attach(engine, [&](TCustomFFEngine* sender) {
        try {
            sender->ClearTasks();
            cleared = true;
        } catch (const std::exception& e) {
            refusal = e.what();
        }
    });
    AddAviTask(engine, "c0.avi");
    AddAviTask(engine, "c1.avi");
    engine.StartTask(threads);
    ASSERT_TRUE(recorder.WaitFinal());
    EXPECT_TRUE(cleared) << refusal;
    // Two task events and the final event make three; clearing from the handler adds no event.
    EXPECT_EQ(recorder.Events().size(), 3u);
    EXPECT_EQ(engine.TaskCount(), 0);
    EXPECT_FALSE(engine.Working());
    // After clearing there are no tasks left, so AllDone is false, unlike after a batch that has
    // not been cleared.
    EXPECT_FALSE(engine.AllDone());
    EXPECT_EQ(engine.NextTask(), -1);
    ExpectSmallAvi(Out("c0.avi"), 3.0);
    ExpectSmallAvi(Out("c1.avi"), 3.0);
    // The component is idle again: a new batch can be built and run.
    AddAviTask(engine, "again.avi");
    engine.StartTask(threads);
    // The recorder is not reset between batches: 3 earlier events + 1 task + 1 final = 5.
    ASSERT_TRUE(recorder.WaitCount(5));
    EXPECT_EQ(recorder.Events().size(), 5u);
    EXPECT_EQ(recorder.Events()[4].TaskIndex, -1);
    ExpectSmallAvi(Out("again.avi"), 3.0);
}

// The tests run for each thread count with both kinds of task process.
INSTANTIATE_TEST_SUITE_P(SingleAndThreadMode, ClearFromFinalTest,
                         ::testing::Combine(::testing::Values(0, 2),
                                            ::testing::Values(TaskProcess::Thread,
                                                              TaskProcess::Worker)),
                         TaskProcessAndIntName);

TEST_P(RunTest, StartTaskTwoWithFiveTasksRunsAtMostTwoAtOnce) {
    TestEngine engine;
    // The 100 ms interval, the floor, gives as many progress reports as possible for sampling.
    engine.SetProgressInterval(100);
    TerminateRecorder recorder;
    recorder.Attach(engine);
    int mostRunningSeen = 0;
    int reports = 0;
    engine.OnProgress = [&](TCustomFFEngine* sender, PProgressInfo) {
        // On the main thread (TriggerEventInMainThread): the jobs' own state says who runs.
        EXPECT_TRUE(Dispatcher().IsMainThread());
        // Running tasks are counted from each job's own state, not from the component's counters,
        // so the two can be checked against each other.
        int running = 0;
        for (int i = 0; i < sender->TaskCount(); ++i)
            running += sender->Task(i)->TaskRunning() ? 1 : 0;
        mostRunningSeen = std::max(mostRunningSeen, running);
        ++reports;
    };
    for (int i = 0; i < 5; ++i)
        AddAviTask(engine, "t" + std::to_string(i) + ".avi");
    // A count above 0 starts thread mode, and StartTask returns before the tasks finish.
    engine.StartTask(2);
    EXPECT_TRUE(engine.ThreadMode());
    ASSERT_TRUE(recorder.WaitFinal());
    const auto events = recorder.Events();
    ASSERT_EQ(events.size(), 6u);
    // In thread mode the tasks end in no fixed order, so only the set of indices is compared.
    std::set<int> tasks;
    for (int i = 0; i < 5; ++i) {
        tasks.insert(events[i].TaskIndex);
        EXPECT_TRUE(events[i].Finished);
    }
    EXPECT_EQ(tasks, (std::set<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(events[5].TaskIndex, -1);
    EXPECT_GT(reports, 0);
    // Sampling at progress reports can miss a peak, so it gives only an upper check.
    // PeakRunningCount, checked next, shows that both slots were actually used.
    EXPECT_LE(mostRunningSeen, 2);
    EXPECT_EQ(engine.PeakRunningCount(), 2);
    EXPECT_EQ(engine.RunningCount(), 0);
    for (int i = 0; i < 5; ++i)
        ExpectSmallAvi(Out("t" + std::to_string(i) + ".avi"), 3.0);
}

// StartTask(1) returns at once in thread mode, so the ClearTasks call lands while the long task is
// still converting.
TEST_P(RunTest, ClearTasksDuringARunningBatchIsRefused) {
    TestEngine engine;
    TerminateRecorder recorder;
    recorder.Attach(engine);
    AddAviTask(engine, "long.avi", LongDat());
    engine.StartTask(1);
    try {
        engine.ClearTasks();
        ADD_FAILURE() << "ClearTasks was not refused";
    } catch (const FFEngineException& e) {
        EXPECT_STREQ(e.what(), "Cannot ClearTasks while working.");
    }
    // The stop and the wait for the final event end the batch; only then does ClearTasks succeed.
    engine.Stop(true);
    ASSERT_TRUE(recorder.WaitFinal());
    engine.ClearTasks();
    EXPECT_EQ(engine.TaskCount(), 0);
}

TEST_P(RunTest, StopWithUnstartedTasksStillEndsEveryTask) {
    TestEngine engine;
    engine.SetProgressInterval(100);
    TerminateRecorder recorder;
    recorder.Attach(engine);
    bool progressed = false;
    engine.OnProgress = [&](TCustomFFEngine*, PProgressInfo) { progressed = true; };
    const TOutputOptions slow = SlowAvi(); // still converting when the stop comes
    for (int i = 0; i < 4; ++i)
        AddAviTask(engine, "u" + std::to_string(i) + ".avi", LongDat(), &slow);
    engine.StartTask(1);
    // Waiting for the first report makes sure the stop arrives in the middle of a conversion, not
    // before the first task has begun.
    ASSERT_TRUE(PumpUntil([&] { return progressed; }));
    engine.Stop(true);
    ASSERT_TRUE(recorder.WaitFinal());
    const auto events = recorder.Events();
    ASSERT_EQ(events.size(), 5u);
    std::set<int> tasks;
    for (int i = 0; i < 4; ++i) {
        tasks.insert(events[i].TaskIndex);
        // Every task, including the three that never started, gets its OnTerminate with Finished
        // false and no exception.
        EXPECT_FALSE(events[i].Finished);
        EXPECT_FALSE(events[i].Exception) << events[i].ExceptionMsg;
    }
    EXPECT_EQ(tasks, (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(events[4].TaskIndex, -1);
    // The stopped task's output is a playable file; the others were never written, and their
    // empty files go when the tasks are freed.
    const fixtures::DecodedStream decoded = fixtures::Decode(Out("u0.avi"), "video");
    EXPECT_TRUE(decoded.ok) << decoded.error;
    EXPECT_GT(decoded.frames, 0);
    // Freeing the tasks removes the files they opened but never wrote.
    engine.ClearTasks();
    for (int i = 1; i < 4; ++i)
        EXPECT_FALSE(std::filesystem::exists(Out("u" + std::to_string(i) + ".avi"))) << i;
}

// Output sizes of the given files (0 when absent).
std::vector<uintmax_t> Sizes(const std::vector<std::string>& paths) {
    // The error_code overload of file_size does not throw, so a missing file becomes size 0.
    std::vector<uintmax_t> sizes;
    for (const auto& p : paths) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(p, ec);
        sizes.push_back(ec ? 0 : size);
    }
    return sizes;
}

class PauseTest : public EngineTest {
protected:
    // Two 30-second tasks in thread mode, paused from the first progress report after both
    // have reported: that report's task waits in the hand-over meanwhile, and the other one
    // has converted something (a worker process may take a moment longer to get going).
    void StartAndPause(TestEngine& engine, TerminateRecorder& recorder) {
        engine.SetProgressInterval(100);
        recorder.Attach(engine);
        // Pausing from inside the handler holds the reporting task in the hand-over until Resume.
        engine.OnProgress = [this](TCustomFFEngine* sender, PProgressInfo info) {
            ++reports_;
            reported_.insert(info->TaskIndex);
            // Two distinct reporting indices mean both tasks have started converting before the
            // pause.
            if (!pausedFromReport_ && reported_.size() == 2) {
                pausedFromReport_ = true;
                sender->Pause();
                // The report count at the pause is the baseline for judging whether reports stop
                // afterwards.
                reportsAtPause_ = reports_;
            }
        };
        const TOutputOptions out = SmallAvi();
        for (int i = 0; i < 2; ++i) {
            paths_.push_back(Out("p" + std::to_string(i) + ".avi"));
            // AddTask returns the new task's index, which must match the loop counter for
            // SetOutputFile to reach the right task.
            ASSERT_EQ(engine.AddTask(LongDat()), i) << engine.LastError();
            ASSERT_TRUE(engine.SetOutputFile(i, paths_.back(), &out)) << engine.LastError();
        }
        engine.StartTask(2);
        ASSERT_TRUE(PumpUntil([this] { return pausedFromReport_; }));
        EXPECT_TRUE(engine.Paused());
    }

    std::vector<std::string> paths_;
    std::set<int> reported_;
    int reports_ = 0;
    int reportsAtPause_ = 0;
    bool pausedFromReport_ = false;
};

TEST_P(PauseTest, PauseHoldsEveryWorkerAndResumeCompletesTheOutputs) {
    TestEngine engine;
    TerminateRecorder recorder;
    StartAndPause(engine, recorder);
    // Each worker finishes the packet it is in; a report sent there may still arrive.
    PumpFor(300ms);
    // At most one late report per worker, two in all, may follow the pause.
    EXPECT_LE(reports_ - reportsAtPause_, 2);
    const int reportsHeld = reports_;
    const auto sizesHeld = Sizes(paths_);
    // Over a further 600 ms neither the report count nor the output sizes change, which shows both
    // workers are held.
    PumpFor(600ms);
    EXPECT_EQ(reports_, reportsHeld);
    EXPECT_EQ(Sizes(paths_), sizesHeld);
    // A paused task still counts as running, and no OnTerminate arrives while paused.
    EXPECT_TRUE(engine.Task(0)->TaskRunning());
    EXPECT_TRUE(engine.Task(1)->TaskRunning());
    EXPECT_TRUE(recorder.Events().empty());

    engine.Resume();
    EXPECT_FALSE(engine.Paused());
    ASSERT_TRUE(recorder.WaitFinal());
    const auto events = recorder.Events();
    // Both tasks finish after Resume, followed by the final event.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_TRUE(events[0].Finished && events[1].Finished);
    EXPECT_GT(reports_, reportsHeld);
    for (const auto& path : paths_)
        ExpectSmallAvi(path, 30.0);
}

TEST_P(PauseTest, StopDuringPauseEndsWithPlayableOutputs) {
    TestEngine engine;
    TerminateRecorder recorder;
    StartAndPause(engine, recorder);
    // The stop comes while both workers are held by the pause.
    engine.Stop(true);
    ASSERT_TRUE(recorder.WaitFinal());
    const auto events = recorder.Events();
    ASSERT_EQ(events.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(events[i].Finished);
        EXPECT_FALSE(events[i].Exception) << events[i].ExceptionMsg;
    }
    for (const auto& path : paths_) {
        const fixtures::MediaSummary s = fixtures::Summarize(path);
        ASSERT_TRUE(s.opened) << s.error;
        // The outputs are shorter than the 30-second input, yet they open and decode, so a stop
        // during a pause still closes the files properly.
        EXPECT_LT(s.durationSec, 30.0);
        const fixtures::DecodedStream decoded = fixtures::Decode(path, "video");
        EXPECT_TRUE(decoded.ok) << decoded.error;
        EXPECT_GT(decoded.frames, 0);
    }
}

TEST_P(RunTest, DestroyingTheComponentEndsAndAwaitsEveryWorker) {
    std::atomic<int> terminations{0};
    std::set<int> progressed; // tasks that have converted something
    {
        TestEngine engine;
        engine.SetProgressInterval(100);
        // The counter is atomic because the handler may be called from a worker thread.
        engine.OnTerminate = [&](TCustomFFEngine*, TTerminateInfo) { ++terminations; };
        engine.OnProgress = [&](TCustomFFEngine*, PProgressInfo info) {
            progressed.insert(info->TaskIndex);
        };
        const TOutputOptions slow = SlowAvi(); // both still converting at the destruction
        for (int i = 0; i < 3; ++i)
            AddAviTask(engine, "d" + std::to_string(i) + ".avi", LongDat(), &slow);
        // Two slots for three slow tasks leave the third waiting when the component is destroyed.
        engine.StartTask(2);
        // Leaving this block while two tasks are converting destroys the component in mid-batch.
        ASSERT_TRUE(PumpUntil([&] { return progressed.size() == 2; }));
    }
    // The handlers belong to an owner that is going away: none is called from the destructor.
    EXPECT_EQ(terminations.load(), 0);
    // Both workers had left their runs: the files they wrote are complete and playable; the task
    // that never started left no file.
    for (int i = 0; i < 2; ++i) {
        // Both started outputs must decode with frames, which shows the destructor waited for the
        // workers to finish their files.
        const fixtures::DecodedStream decoded =
            fixtures::Decode(Out("d" + std::to_string(i) + ".avi"), "video");
        EXPECT_TRUE(decoded.ok) << i << ": " << decoded.error;
        EXPECT_GT(decoded.frames, 0) << i;
    }
    // The task that never started left no file behind.
    EXPECT_FALSE(std::filesystem::exists(Out("d2.avi")));
}

using RefusedStartTest = EngineTestWith<int>;

TEST_P(RefusedStartTest, ATaskWithoutOutputEndsAtOnceWithItsMessage) {
    TestEngine engine;
    TerminateRecorder recorder;
    recorder.Attach(engine);
    // Task 0 has an input but no output file, so its start is refused.
    ASSERT_EQ(engine.AddTask(Dat()), 0);
    AddAviTask(engine, "fine.avi");
    // The parameter is 0 for single mode or 1 for one worker thread.
    engine.StartTask(Param());
    ASSERT_TRUE(recorder.WaitFinal());
    const auto events = recorder.Events();
    ASSERT_EQ(events.size(), 3u);
    // The refused task's event still comes first and carries the engine's message as an exception.
    // Task 1 runs normally after it.
    EXPECT_EQ(events[0].TaskIndex, 0);
    EXPECT_FALSE(events[0].Finished);
    EXPECT_TRUE(events[0].Exception);
    EXPECT_EQ(events[0].ExceptionMsg, "At least one output file must be specified");
    EXPECT_EQ(events[1].TaskIndex, 1);
    EXPECT_TRUE(events[1].Finished);
    EXPECT_EQ(events[2].TaskIndex, -1);
    ExpectSmallAvi(Out("fine.avi"), 3.0);
}

INSTANTIATE_TEST_SUITE_P(SingleAndThreadMode, RefusedStartTest,
                         ::testing::Combine(::testing::Values(0, 1),
                                            ::testing::Values(TaskProcess::Thread,
                                                              TaskProcess::Worker)),
                         TaskProcessAndIntName);

TEST_P(RunTest, StartTaskWithoutTasksStillEndsTheBatch) {
    TestEngine engine;
    TerminateRecorder recorder;
    recorder.Attach(engine);
    // With no tasks, StartTask still delivers the final event on its own.
    engine.StartTask(2);
    ASSERT_TRUE(recorder.WaitFinal());
    EXPECT_EQ(recorder.Events().size(), 1u);
    EXPECT_TRUE(engine.AllDone());
    // A finished batch keeps the component working until ClearTasks is called, even when it had no
    // tasks.
    engine.ClearTasks();
    EXPECT_FALSE(engine.Working());
}

TEST_P(RunTest, TheOutputRecordReachesTheFile) {
    TestEngine engine;
    TerminateRecorder recorder;
    recorder.Attach(engine);
    TProgressInfo lastProgress;
    engine.OnProgress = [&](TCustomFFEngine*, PProgressInfo info) { lastProgress = *info; };
    ASSERT_EQ(engine.AddTask(Dat()), 0);
    TOutputOptions out;
    out.VideoCodec = "mpeg4";
    out.FrameSize = "160x120";
    out.AudioCodec = "mp2";
    out.AudioSampleRate = 22050;
    out.AudioChannels = 1;
    // RecordingTime is in microseconds: 1500000 is 1.5 s, checked below against the file's
    // duration.
    out.RecordingTime = 1500000;
    out.StreamInfo.Title = "Engine title";
    out.StreamInfo.Year = 2010;
    // ExtOptions holds one option per <CRLF>-separated line. The vcodec line here clashes with the
    // record's VideoCodec.
    out.ExtOptions = "vcodec=wmv2<CRLF>b=200000";
    const std::string path = Out("record.avi");
    ASSERT_TRUE(engine.SetOutputFile(0, path, &out)) << engine.LastError();
    engine.StartTask(0);
    ASSERT_EQ(recorder.Events().size(), 2u);
    EXPECT_TRUE(recorder.Events()[0].Finished) << recorder.Events()[0].ExceptionMsg;

    const fixtures::MediaSummary s = fixtures::Summarize(path);
    ASSERT_TRUE(s.opened) << s.error;
    ASSERT_NE(s.first("video"), nullptr);
    ASSERT_NE(s.first("audio"), nullptr);
    EXPECT_EQ(s.first("video")->codec, "mpeg4"); // the record's field wins over the text's line
    EXPECT_EQ(s.first("video")->width, 160);
    EXPECT_EQ(s.first("video")->height, 120);
    EXPECT_EQ(s.first("audio")->sampleRate, 22050);
    EXPECT_EQ(s.first("audio")->channels, 1);
    EXPECT_NEAR(s.durationSec, 1.5, 0.2);
    EXPECT_EQ(ContainerTag(path, "title"), "Engine title");
    // The recording time is the task's expected total.
    EXPECT_EQ(lastProgress.TaskIndex, 0);
    // FileIndex -1 means the report is not tied to one input file.
    EXPECT_EQ(lastProgress.FileIndex, -1);
    // The task's expected total duration is the RecordingTime set above.
    EXPECT_EQ(lastProgress.TotalDuration, 1500000);
    EXPECT_GT(lastProgress.FrameNumber, 30);
}

TEST_P(RunTest, CodecThreadsFollowTheTasksRunningAtOnce) {
    TestEngine engine;
    TerminateRecorder recorder;
    recorder.Attach(engine);
    ASSERT_EQ(engine.AddTask(Dat()), 0);
    TOutputOptions h264;
    h264.VideoCodec = "libx264";
    h264.FrameSize = "320x240";
    h264.AudioCodec = "mp2";
    h264.RecordingTime = 500000;
    ASSERT_TRUE(engine.SetOutputFile(0, Out("x.mkv"), &h264)) << engine.LastError();
    AddAviTask(engine, "small.avi");
    // In single mode one task runs at a time, so the bound is all the available cores.
    engine.StartTask(0);
    const int cores = AvailableCores();
    // H.264 takes half as many again as the cores; a small MPEG-4 one.
    const auto h264Threads = [](int bound) { return bound > 1 ? bound + bound / 2 : 1; };
    // max(1, cores) keeps the bound at 1 or more even if no cores are reported.
    EXPECT_EQ(engine.Task(0)->CodecThreads(AVMEDIA_TYPE_VIDEO), h264Threads(std::max(1, cores)));
    EXPECT_EQ(engine.Task(1)->CodecThreads(AVMEDIA_TYPE_VIDEO), 1);
    EXPECT_EQ(engine.Task(0)->CodecThreads(AVMEDIA_TYPE_AUDIO), 1);
    // A task alone has a core to spare for its video encoder's own thread (with more than one).
    EXPECT_EQ(engine.Task(0)->EncoderThreads(), cores >= 2);
    EXPECT_EQ(engine.Task(1)->EncoderThreads(), cores >= 2);
    engine.ClearTasks();

    ASSERT_EQ(engine.AddTask(Dat()), 0);
    ASSERT_TRUE(engine.SetOutputFile(0, Out("x2.mkv"), &h264)) << engine.LastError();
    ASSERT_EQ(engine.AddTask(Dat()), 1);
    ASSERT_TRUE(engine.SetOutputFile(1, Out("x3.mkv"), &h264)) << engine.LastError();
    // Two tasks at once share the cores: for example, 8 cores give a bound of 4 and so 6 threads
    // for H.264.
    engine.StartTask(2);
    ASSERT_TRUE(recorder.WaitFinal());
    EXPECT_EQ(engine.Task(0)->CodecThreads(AVMEDIA_TYPE_VIDEO),
              h264Threads(std::max(1, cores / 2)));
    EXPECT_EQ(engine.Task(0)->EncoderThreads(), cores / 2 >= 2);
    EXPECT_TRUE(recorder.Events()[0].Finished) << recorder.Events()[0].ExceptionMsg;
}

TEST_P(RunTest, AnH264InputIsDecodedOnThreadsEvenForASmallOutput) {
    TestEngine engine;
    TerminateRecorder recorder;
    recorder.Attach(engine);
    // H.264 input, small MPEG-4 output: the encoder alone would want one thread, the decoder
    // gains from the task's whole share.
    AddAviTask(engine, "from_h264.avi", fixtures::Path(fixtures::Fixture::Mp4H264Aac));
    AddAviTask(engine, "from_dat.avi");
    engine.StartTask(0);
    ASSERT_TRUE(recorder.WaitFinal());
    const int bound = std::max(1, AvailableCores());
    // The task's video thread count follows the H.264 rule over the full single-mode bound, even
    // though its output is small MPEG-4.
    EXPECT_EQ(engine.Task(0)->CodecThreads(AVMEDIA_TYPE_VIDEO), bound > 1 ? bound + bound / 2 : 1);
    EXPECT_EQ(engine.Task(1)->CodecThreads(AVMEDIA_TYPE_VIDEO), 1); // MPEG-1 352x288 in and out
    EXPECT_TRUE(recorder.Events()[0].Finished) << recorder.Events()[0].ExceptionMsg;
}

TEST_P(RunTest, WorkersRunAtTheChosenPriorityAndEventsOnTheChosenThread) {
    TestEngine engine;
    engine.SetProgressInterval(100);
    // tpLower is expected to show up as nice 5 on the thread that runs the handler.
    engine.SetThreadPriority(tpLower);
    // With this set to false, handlers run on the worker's thread instead of the main thread.
    engine.SetTriggerEventInMainThread(false);
    TerminateRecorder recorder;
    recorder.Attach(engine);
    // The start value of -100 lies outside the nice range, so a handler that never ran shows up as
    // a failure.
    std::atomic<int> nice{-100};
    std::atomic<bool> onMain{true};
    engine.OnProgress = [&](TCustomFFEngine*, PProgressInfo) {
        // errno is cleared because getpriority can legitimately return -1, so errno is the only
        // sign of an error.
        errno = 0;
        // On Linux, passing a thread id from SYS_gettid with PRIO_PROCESS reads that one thread's
        // nice value.
        nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
        onMain = Dispatcher().IsMainThread();
    };
    AddAviTask(engine, "prio.avi");
    engine.StartTask(1);
    ASSERT_TRUE(recorder.WaitFinal());
    EXPECT_EQ(nice.load(), 5);
    EXPECT_FALSE(onMain.load());
}

KD_IN_BOTH_TASK_PROCESSES(RunTest);
KD_IN_BOTH_TASK_PROCESSES(PauseTest);

} // namespace
