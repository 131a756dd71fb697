// Many short tasks in three threads with pause, resume, stop and ClearTasks at random moments.
// Meant for the sanitizer builds: every round must still deliver one OnTerminate per task and
// the final one last, and leave the component idle.

#include "engine_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <set>

namespace {

using StressTest = EngineTest;

TEST_P(StressTest, TwentyShortTasksInThreeThreadsWithRandomControl) {
    constexpr int kTasks = 20;
    constexpr int kRounds = 3;
    std::mt19937 random(20261212);
    TestEngine engine;
    engine.SetProgressInterval(100);
    std::atomic<int> reports{0};
    engine.OnProgress = [&](TCustomFFEngine*, PProgressInfo) { ++reports; };
    TOutputOptions out = SmallAvi();
    out.RecordingTime = 2000000;

    // Odd rounds clear from the final event's handler (its own thread), even ones from here.
    std::atomic<int> round{0};
    std::atomic<bool> clearedInHandler{false};
    TerminateRecorder recorder;
    recorder.Attach(engine, [&](TCustomFFEngine* sender) {
        if (round % 2 == 1) {
            sender->ClearTasks();
            clearedInHandler = true;
        }
    });
    for (; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round.load()));
        const bool clearInHandler = round % 2 == 1;
        clearedInHandler = false;
        recorder.Reset();
        for (int i = 0; i < kTasks; ++i) {
            const std::string name =
                "r" + std::to_string(round.load()) + "_" + std::to_string(i) + ".avi";
            ASSERT_EQ(engine.AddTask(Dat()), i) << engine.LastError();
            ASSERT_TRUE(engine.SetOutputFile(i, Out(name), &out)) << engine.LastError();
        }
        engine.StartTask(3);
        bool stopped = false;
        while (!recorder.FinalArrived()) {
            const int reportsBefore = reports.load();
            // While paused nothing reports: then only a short while passes before the next step.
            PumpUntil([&] { return recorder.FinalArrived() || reports.load() > reportsBefore; },
                      engine.Paused() ? std::chrono::milliseconds(100) : std::chrono::seconds(60));
            switch (random() % 8) {
            case 0:
                engine.Pause();
                break;
            case 1:
            case 2:
                engine.Resume();
                break;
            case 3:
                if (round == kRounds - 1 && !stopped) {
                    engine.Stop(random() % 2 == 0);
                    stopped = true;
                }
                break;
            case 4:
                try {
                    engine.ClearTasks(); // refused while the batch runs
                } catch (const FFEngineException&) {
                }
                break;
            default:
                break;
            }
            if (engine.Paused() && random() % 3 == 0)
                engine.Resume();
        }
        engine.Resume();
        const auto events = recorder.Events();
        ASSERT_EQ(events.size(), static_cast<size_t>(kTasks + 1));
        std::set<int> tasks;
        for (int i = 0; i < kTasks; ++i) {
            tasks.insert(events[i].TaskIndex);
            EXPECT_FALSE(events[i].Exception) << events[i].ExceptionMsg;
            if (!stopped) {
                EXPECT_TRUE(events[i].Finished) << events[i].TaskIndex;
            }
        }
        EXPECT_EQ(tasks.size(), static_cast<size_t>(kTasks));
        EXPECT_EQ(*tasks.begin(), 0);
        EXPECT_EQ(*tasks.rbegin(), kTasks - 1);
        EXPECT_EQ(events.back().TaskIndex, -1);
        EXPECT_LE(engine.PeakRunningCount(), 3);
        if (clearInHandler) {
            EXPECT_TRUE(clearedInHandler);
        } else {
            engine.ClearTasks();
        }
        EXPECT_EQ(engine.TaskCount(), 0);
        EXPECT_FALSE(engine.Working());
    }
}

KD_IN_BOTH_TASK_PROCESSES(StressTest);

} // namespace
