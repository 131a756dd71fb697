// Start, stop, pause and resume, and the one termination notice of every job.

#include "job_test_support.h"
#include "main_thread_dispatcher.h"
#include "queue_dispatcher.h"

#include <thread>

namespace {

using namespace std::chrono_literals;

// The job has an output but no input, so Start(true) reports the failure through ExceptionRaised
// and ExceptionMessage instead of throwing, and hands back no worker. The job ends terminated but
// not finished, with exactly one termination notice.
TEST_F(JobTest, JobWithoutInputEndsAtOnceWithOneNotice) {
    TCustomFFmpeg job(20);
    job.Reset();
    ASSERT_EQ(job.OpenOutputFile(Out("x.avi")), 1);
    NoticeCounter notices;
    notices.Attach(job);
    EXPECT_NO_THROW(EXPECT_EQ(job.Start(true), nullptr));
    EXPECT_TRUE(job.ExceptionRaised());
    EXPECT_EQ(job.ExceptionMessage(), "At least one input file must be specified");
    EXPECT_FALSE(job.Finished());
    EXPECT_TRUE(job.Terminated());
    EXPECT_EQ(notices.Count(), 1);
    // The output it had was closed (and, being empty, removed).
    EXPECT_EQ(job.OutputCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(Out("x.avi")));
    // A stop on a job that has already terminated must not send a second notice.
    job.Stop(true);
    EXPECT_EQ(notices.Count(), 1);
}

// Here the input is present and the output is missing. The message is already in place when
// Start(false) returns, which shows that this form runs the job on the calling thread.
TEST_F(JobTest, JobWithoutOutputFailsFirstOnTheOutput) {
    TCustomFFmpeg job(20);
    job.Reset();
    ASSERT_TRUE(job.OpenInputFile(fixtures::Path(fixtures::Fixture::VcdPalDat)));
    job.Start(false);
    EXPECT_EQ(job.ExceptionMessage(), "At least one output file must be specified");
}

// Stopping a job that was never started still terminates it and sends its one notice. Further
// stops, a start and the job's destruction add none.
TEST_F(JobTest, NeverStartedJobStoppedWithWaitingGivesExactlyOneNotice) {
    NoticeCounter notices;
    {
        TCustomFFmpeg job(20);
        job.Reset();
        ASSERT_TRUE(job.OpenInputFile(fixtures::Path(fixtures::Fixture::VcdPalDat)));
        notices.Attach(job);
        job.Stop(true);
        EXPECT_EQ(notices.Count(), 1);
        EXPECT_TRUE(job.Terminated());
        EXPECT_FALSE(job.Finished());
        job.Stop(true);
        job.Stop(false);
        EXPECT_EQ(notices.Count(), 1);
        // Already terminated: a start does nothing.
        EXPECT_EQ(job.Start(true), nullptr);
    }
    // The counter is declared outside the inner scope, so it can still be read after the job's
    // destructor has run.
    EXPECT_EQ(notices.Count(), 1);
}

TEST_F(JobTest, StartingTwiceDoesNothingTheSecondTime) {
    const std::string output = Out("twice.avi");
    TCustomFFmpeg job(20);
    job.Reset();
    ASSERT_TRUE(job.OpenInputFile(fixtures::Path(fixtures::Fixture::VcdPalDat)));
    ASSERT_EQ(job.OpenOutputFile(output), 1);
    NoticeCounter notices;
    notices.Attach(job);
    // Start(true) returns a worker that stays idle until Resume is called, so the second Start
    // below meets a job that is already running.
    TConvertThread* worker = job.Start(true);
    ASSERT_NE(worker, nullptr);
    EXPECT_EQ(job.Start(true), nullptr); // running
    worker->Resume();
    // WaitFirst returns once OnTerminate has fired. Finished below is true only because the job
    // ran to its end, unlike the stopped jobs elsewhere.
    ASSERT_TRUE(notices.WaitFirst(30s));
    job.Stop(true);
    EXPECT_EQ(job.Start(true), nullptr); // terminated
    EXPECT_EQ(job.Start(false), nullptr);
    EXPECT_EQ(notices.Count(), 1);
    EXPECT_TRUE(job.Finished());
}

TEST_F(JobTest, StoppingARunningJobEndsItWithAPlayableFile) {
    // Encoding in place, and on an encoder thread that still holds queued pictures at the stop.
    auto stopMidRun = [this](bool encoderThread) {
        SCOPED_TRACE(encoderThread ? "encoder thread" : "encoding in place");
        const std::string output = Out(encoderThread ? "stopped_threaded.avi" : "stopped.avi");
        TCustomFFmpeg job(20);
        job.SetEncoderThreads(encoderThread);
        job.Reset();
        ASSERT_TRUE(job.OpenInputFile(fixtures::Path(fixtures::Fixture::VcdPalDat)));
        ASSERT_EQ(job.OpenOutputFile(output), 1);
        NoticeCounter notices;
        notices.Attach(job);
        // The first report holds the worker until the stop has been asked for, so the stop always
        // lands in the middle of the run.
        std::mutex m;
        std::condition_variable cv;
        bool reported = false, stopAsked = false;
        // An interval of 0 gives a report after every packet, so the first report comes early in
        // the run.
        job.ProgressInterval = 0;
        // This runs on the worker. The first call flags `reported` and then holds the worker until
        // the stop has been asked for. Later calls return at once so the worker can wind down.
        job.OnProgress = [&](TCustomFFmpeg*, const TJobProgress&) {
            std::unique_lock lk(m);
            if (reported)
                return;
            reported = true;
            cv.notify_all();
            cv.wait(lk, [&] { return stopAsked; });
        };
        TConvertThread* worker = job.Start(true);
        ASSERT_NE(worker, nullptr);
        worker->Resume();
        {
            std::unique_lock lk(m);
            ASSERT_TRUE(cv.wait_for(lk, 30s, [&] { return reported; }));
        }
        // Stop(false) returns without waiting, so this thread can still release the held worker.
        // Stop(true) afterwards waits for the end.
        job.Stop(false);
        {
            std::lock_guard lk(m);
            stopAsked = true;
        }
        cv.notify_all();
        job.Stop(true);
        EXPECT_FALSE(job.Running());
        EXPECT_FALSE(job.Finished());
        EXPECT_FALSE(job.ExceptionRaised()) << job.ExceptionMessage();
        EXPECT_EQ(notices.Count(), 1);

        const fixtures::MediaSummary out = fixtures::Summarize(output);
        ASSERT_TRUE(out.opened) << out.error;
        EXPECT_EQ(out.count("video"), 1);
        // The whole input converts to about 3 s, as the pause test shows. A duration under 2.9 s
        // therefore shows the run was cut short, and decodable pictures show the file was closed
        // in a playable state.
        EXPECT_LT(out.durationSec, 2.9);
        EXPECT_GT(fixtures::CountDecoded(output, "video"), 0);
    };
    // Each mode gets its own job, output file and counter.
    for (const bool encoderThread : {false, true})
        stopMidRun(encoderThread);
}

TEST_F(JobTest, PauseHoldsTheWorkerAndResumeCompletes) {
    const std::string output = Out("paused.avi");
    TCustomFFmpeg job(20);
    job.Reset();
    ASSERT_TRUE(job.OpenInputFile(fixtures::Path(fixtures::Fixture::VcdPalDat)));
    ASSERT_EQ(job.OpenOutputFile(output), 1);
    NoticeCounter notices;
    notices.Attach(job);
    std::atomic<int> reports{0};
    job.ProgressInterval = 0;
    job.OnProgress = [&](TCustomFFmpeg*, const TJobProgress&) { ++reports; };
    TConvertThread* worker = job.Start(true);
    ASSERT_NE(worker, nullptr);
    job.Pause(); // before the worker runs: it stops at the first packet boundary
    EXPECT_TRUE(job.Paused());
    worker->Resume();
    // 400 ms without any report shows the paused worker is held. The job still counts as running
    // and has sent no notice.
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(reports.load(), 0);
    EXPECT_TRUE(job.Running());
    EXPECT_EQ(notices.Count(), 0);
    job.Resume();
    ASSERT_TRUE(notices.WaitFirst(30s));
    job.Stop(true);
    EXPECT_TRUE(job.Finished()) << job.ExceptionMessage();
    EXPECT_GT(reports.load(), 0);
    // After Resume the whole input is converted, giving about 3 s of output.
    EXPECT_NEAR(fixtures::Summarize(output).durationSec, 3.0, 0.1);
}

// A stop while paused must get past the pause: the job ends not running and not finished, with one
// notice.
TEST_F(JobTest, StoppingAPausedJobLetsItEnd) {
    TCustomFFmpeg job(20);
    job.Reset();
    ASSERT_TRUE(job.OpenInputFile(fixtures::Path(fixtures::Fixture::VcdPalDat)));
    ASSERT_EQ(job.OpenOutputFile(Out("ps.avi")), 1);
    NoticeCounter notices;
    notices.Attach(job);
    TConvertThread* worker = job.Start(true);
    ASSERT_NE(worker, nullptr);
    job.Pause();
    worker->Resume();
    std::this_thread::sleep_for(100ms);
    job.Stop(true);
    EXPECT_FALSE(job.Running());
    EXPECT_FALSE(job.Finished());
    EXPECT_EQ(notices.Count(), 1);
}

TEST_F(JobTest, StopOnTheMainThreadDeliversWhatTheWorkerHandsOver) {
    // The worker hands every report to the main thread and waits for it; a main thread that
    // merely blocked in Stop(true) would never let it finish.
    TQueueDispatcher dispatcher;
    // The queue dispatcher is installed for this test only. Guard clears it on every way out,
    // including an early return from a failed ASSERT.
    SetMainThreadDispatcher(&dispatcher);
    struct Guard {
        ~Guard() { SetMainThreadDispatcher(nullptr); }
    } guard;
    TCustomFFmpeg job(20);
    job.Reset();
    ASSERT_TRUE(job.OpenInputFile(fixtures::Path(fixtures::Fixture::VcdPalDat)));
    ASSERT_EQ(job.OpenOutputFile(Out("main.avi")), 1);
    int delivered = 0;
    job.ProgressInterval = 0;
    job.OnProgress = [&](TCustomFFmpeg*, const TJobProgress&) {
        RunInMainThread([&] { ++delivered; });
    };
    int notices = 0;
    job.OnTerminate = [&](TCustomFFmpeg*) { RunInMainThread([&] { ++notices; }); };
    TConvertThread* worker = job.Start(true);
    ASSERT_NE(worker, nullptr);
    worker->Resume();
    std::this_thread::sleep_for(50ms);
    // While it waits, Stop(true) must serve the calls queued for this thread. If it did not, the
    // worker's handover would never complete and the notice below would stay at 0.
    job.Stop(true);
    EXPECT_FALSE(job.Running());
    EXPECT_EQ(notices, 1);
    // The stop may land before any report is made, so only the notice count is exact.
    EXPECT_GE(delivered, 0);
}

// Each media kind starts at one codec thread, and setting one kind leaves the other unchanged.
TEST_F(JobTest, CodecThreadsArePerKind) {
    TCustomFFmpeg job(20);
    EXPECT_EQ(job.CodecThreads(AVMEDIA_TYPE_VIDEO), 1);
    EXPECT_EQ(job.CodecThreads(AVMEDIA_TYPE_AUDIO), 1);
    job.SetCodecThreads(AVMEDIA_TYPE_VIDEO, 0);
    EXPECT_EQ(job.CodecThreads(AVMEDIA_TYPE_VIDEO), 0);
    EXPECT_EQ(job.CodecThreads(AVMEDIA_TYPE_AUDIO), 1);
}

// MaxFiles must lie between 1 and 512. Construction outside that range is expected to die only
// when NDEBUG is not defined.
TEST(JobConstruction, MaxFilesOutsideItsRangeIsAProgrammingError) {
#ifndef NDEBUG
    EXPECT_DEATH(TCustomFFmpeg(0), "");
    EXPECT_DEATH(TCustomFFmpeg(513), "");
#endif
    TCustomFFmpeg one(1);
    EXPECT_EQ(one.MaxFiles(), 1);
    TCustomFFmpeg most(512);
    EXPECT_EQ(most.MaxFiles(), 512);
}

} // namespace
