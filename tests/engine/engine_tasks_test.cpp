// The task list without running it: adding tasks and outputs, their failures, stored records,
// and the operations refused while a batch is under way.

#include "engine_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using TasksTest = EngineTest;

TEST_P(TasksTest, AddTaskOfAMissingFileFailsWithTheReason) {
    TestEngine engine;
    // Out puts the name under the test's output location, where no such file exists.
    const std::string missing = Out("missing.DAT");
    EXPECT_EQ(engine.AddTask(missing), -1);
    // The failure text holds both the system's reason and the path, and no task is added.
    EXPECT_NE(engine.LastError().find("No such file or directory"), std::string::npos)
        << engine.LastError();
    EXPECT_NE(engine.LastError().find("missing.DAT"), std::string::npos) << engine.LastError();
    EXPECT_EQ(engine.TaskCount(), 0);
}

TEST_P(TasksTest, AddTaskStoresItsRecordAndProbesTheInput) {
    TestEngine engine;
    TInputOptions in;
    in.FileFormat = "mpeg";
    ASSERT_EQ(engine.AddTask(Dat(), &in), 0) << engine.LastError();
    TFFmpeg* job = engine.Task(0);
    ASSERT_NE(job, nullptr);
    ASSERT_NE(job->InputOptions(0), nullptr);
    // The record's FileName is taken from the AddTask argument; the other fields are kept as
    // given.
    EXPECT_EQ(job->InputOptions(0)->FileName, Dat()); // filled in from the argument
    EXPECT_EQ(job->InputOptions(0)->FileFormat, "mpeg");
    TAVProbe* probe = job->InputProbe(0);
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->VideoStreamCount(), 1);
    EXPECT_EQ(probe->AudioStreamCount(), 1);
    // The arguments are a task index and then an input index. Either one out of range gives
    // nullptr rather than an error.
    AVFormatContext* ic = engine.InputFormatContext(0, 0);
    ASSERT_NE(ic, nullptr);
    EXPECT_STREQ(ic->iformat->name, "mpeg");
    // AVFormatContext duration is in microseconds, so dividing by 1e6 gives seconds.
    EXPECT_NEAR(ic->duration / 1e6, 3.0, 0.3);
    EXPECT_EQ(engine.InputFormatContext(0, 1), nullptr);
    EXPECT_EQ(engine.InputFormatContext(1, 0), nullptr);
}

TEST_P(TasksTest, AnOptionErrorEndsAddTaskAndSetOutputFileWithItsMessage) {
    TestEngine engine;
    TInputOptions in;
    in.ExtOptions = "threads=2";
    EXPECT_EQ(engine.AddTask(Dat(), &in), -1);
    // An unaccepted input option makes AddTask return -1 with the stored message, and no task is
    // kept.
    EXPECT_EQ(engine.LastError(), "TODO: option - threads");
    EXPECT_EQ(engine.TaskCount(), 0);

    ASSERT_EQ(engine.AddTask(Dat()), 0) << engine.LastError();
    TOutputOptions out = SmallAvi();
    // The first line is valid; the second is rejected, and the output is not counted even though
    // b= was parsed first.
    out.ExtOptions = "b=800000<CRLF>qscale=0";
    EXPECT_FALSE(engine.SetOutputFile(0, Out("q.avi"), &out));
    EXPECT_EQ(engine.LastError(), "qscale must be > 0.0 and <= 255");
    EXPECT_EQ(engine.Task(0)->OutputCount(), 0);
}

TEST_P(TasksTest, AFailedOutputLeavesTheReasonAndNoStoredRecord) {
    TestEngine engine;
    ASSERT_EQ(engine.AddTask(Dat()), 0);
    const TOutputOptions out = SmallAvi();
    const std::string unwritable = Out("no/such/folder/x.avi");
    EXPECT_FALSE(engine.SetOutputFile(0, unwritable, &out));
    // An output that cannot be created fails with a message naming the file, and no record is
    // stored for it.
    EXPECT_NE(engine.LastError().find("x.avi"), std::string::npos) << engine.LastError();
    EXPECT_EQ(engine.Task(0)->OutputOptions(0), nullptr);
    EXPECT_FALSE(engine.SetOutputFile(7, Out("y.avi"), &out));
    // A task index out of range is reported with the index in the message.
    EXPECT_EQ(engine.LastError(), "List index out of bounds (7)");

    ASSERT_TRUE(engine.SetOutputFile(0, Out("ok.avi"), &out)) << engine.LastError();
    ASSERT_NE(engine.Task(0)->OutputOptions(0), nullptr);
    EXPECT_EQ(engine.Task(0)->OutputOptions(0)->FileName, Out("ok.avi"));
    EXPECT_EQ(engine.Task(0)->OutputOptions(0)->VideoCodec, "mpeg4");
}

// Each task holds at most 20 outputs.
TEST_P(TasksTest, TheTwentyFirstOutputIsRefused) {
    TestEngine engine;
    ASSERT_EQ(engine.AddTask(Dat()), 0);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(engine.SetOutputFile(0, Out("out" + std::to_string(i) + ".avi")))
            << i << ": " << engine.LastError();
    // The 21st output is refused before its file is created.
    EXPECT_FALSE(engine.SetOutputFile(0, Out("out20.avi")));
    EXPECT_EQ(engine.LastError(), "max output files 20 reached");
    EXPECT_EQ(engine.Task(0)->OutputCount(), 20);
    EXPECT_FALSE(std::filesystem::exists(Out("out20.avi")));
    engine.ClearTasks();
    EXPECT_EQ(engine.TaskCount(), 0);
    // ClearTasks also clears the last error message.
    EXPECT_EQ(engine.LastError(), "");
    // Never written to: closing them left no empty files behind.
    EXPECT_FALSE(std::filesystem::exists(Out("out0.avi")));
}

TEST_P(TasksTest, RemoveTaskFreesOneTaskAndShiftsTheRest) {
    TestEngine engine;
    AddAviTask(engine, "a.avi");
    AddAviTask(engine, "b.avi");
    AddAviTask(engine, "c.avi");
    // Removing index 1 shifts the later task down, so c.avi's task becomes index 1.
    engine.RemoveTask(1);
    ASSERT_EQ(engine.TaskCount(), 2);
    EXPECT_EQ(engine.Task(0)->OutputOptions(0)->FileName, Out("a.avi"));
    EXPECT_EQ(engine.Task(1)->OutputOptions(0)->FileName, Out("c.avi"));
}

TEST_P(TasksTest, EveryOperationButClearTasksIsRefusedUntilTheBatchIsCleared) {
    TestEngine engine;
    TerminateRecorder recorder;
    recorder.Attach(engine);
    AddAviTask(engine, "one.avi");
    engine.StartTask(0);
    // After a single-mode run the batch is done but the component still counts as working until
    // ClearTasks.
    ASSERT_TRUE(engine.AllDone());
    ASSERT_TRUE(engine.Working());

    const TOutputOptions out = SmallAvi();
    const std::pair<const char*, std::function<void()>> refused[] = {
        {"Cannot AddTask while working.", [&] { engine.AddTask(Dat()); }},
        {"Cannot SetOutputFile while working.",
         [&] { engine.SetOutputFile(0, Out("two.avi"), &out); }},
        {"Cannot RemoveTask while working.", [&] { engine.RemoveTask(0); }},
        {"Cannot StartTask while working.", [&] { engine.StartTask(0); }},
    };
    // Each refused call must throw FFEngineException carrying its own message; returning normally
    // is itself a failure.
    for (const auto& [message, call] : refused) {
        try {
            call();
            ADD_FAILURE() << "not refused: " << message;
        } catch (const FFEngineException& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
    // None of the refused calls changed the task list.
    EXPECT_EQ(engine.TaskCount(), 1);
    engine.ClearTasks();
    EXPECT_FALSE(engine.Working());
    EXPECT_EQ(engine.AddTask(Dat()), 0) << engine.LastError();
}

TEST_P(TasksTest, StopWithoutABatchLeavesTheTasksReadyToRun) {
    TestEngine engine;
    TerminateRecorder recorder;
    recorder.Attach(engine);
    AddAviTask(engine, "later.avi");
    // With no batch under way, Stop sends no events and leaves the task ready to run.
    engine.Stop(true);
    EXPECT_TRUE(recorder.Events().empty());
    engine.StartTask(0);
    const auto events = recorder.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0].Finished);
    EXPECT_EQ(events[1].TaskIndex, -1);
}

// HookFlags has one bit per setting: 1 for Preview and 2 for PreviewBitmap. Preview alone gives 1,
// both give 3, and only the bitmap gives 2. Changing either setting updates every existing task at
// once.
TEST_P(TasksTest, PreviewSettingsReachEveryTaskAtOnce) {
    TestEngine engine;
    AddAviTask(engine, "a.avi");
    EXPECT_EQ(engine.Task(0)->HookFlags(), 0);
    engine.SetPreview(true);
    EXPECT_EQ(engine.Task(0)->HookFlags(), 1);
    engine.SetPreviewBitmap(true);
    EXPECT_EQ(engine.Task(0)->HookFlags(), 3);
    AddAviTask(engine, "b.avi");
    EXPECT_EQ(engine.Task(1)->HookFlags(), 3); // a new task starts with the component's flags
    engine.SetPreview(false);
    EXPECT_EQ(engine.Task(0)->HookFlags(), 2);
    EXPECT_EQ(engine.Task(1)->HookFlags(), 2);
}

KD_IN_BOTH_TASK_PROCESSES(TasksTest);

} // namespace
