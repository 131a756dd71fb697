#pragma once

// Shared set-up of the engine tests: a fresh folder per test, small output settings, a waiter
// that runs the main thread's hand-overs while it waits, and a recorder of OnTerminate events.

#include "ff_engine.h"
#include "fixtures.h"
#include "queue_dispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <tuple>
#include <vector>

// The test program's main-thread dispatcher and the log lines the router delivered so far.
TQueueDispatcher& Dispatcher();
std::vector<std::string> LogLines();
void ClearLogLines();

// Runs the main thread's hand-overs until `done` holds or `timeout` passes; false on timeout.
// Threads that change what `done` reads call Dispatcher().Wake().
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(120)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        Dispatcher().WaitAndProcess(std::chrono::milliseconds(50));
    }
    return true;
}

// Runs the hand-overs for `duration` (a test that must see nothing happen for a while).
inline void PumpFor(std::chrono::milliseconds duration) {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < deadline)
        Dispatcher().WaitAndProcess(std::chrono::milliseconds(20));
}

// Every OnTerminate of a component, in arrival order. An optional action runs on the final one.
// Attach it once per component: a handler may still be running on its own thread when a batch
// has ended, so it is never replaced while the component lives.
class TerminateRecorder {
public:
    void Attach(TCustomFFEngine& engine, std::function<void(TCustomFFEngine*)> onFinal = {}) {
        onFinal_ = std::move(onFinal);
        engine.OnTerminate = [this](TCustomFFEngine* sender, TTerminateInfo info) {
            if (info.TaskIndex == -1 && onFinal_)
                onFinal_(sender);
            {
                std::lock_guard lk(mutex_);
                events_.push_back(info);
            }
            Dispatcher().Wake();
        };
    }
    std::vector<TTerminateInfo> Events() const {
        std::lock_guard lk(mutex_);
        return events_;
    }
    bool FinalArrived() const {
        std::lock_guard lk(mutex_);
        return !events_.empty() && events_.back().TaskIndex == -1;
    }
    bool WaitFinal(std::chrono::seconds timeout = std::chrono::seconds(120)) const {
        return PumpUntil([this] { return FinalArrived(); }, timeout);
    }
    // Waits until `count` events have arrived in all.
    bool WaitCount(size_t count, std::chrono::seconds timeout = std::chrono::seconds(120)) const {
        return PumpUntil(
            [this, count] {
                std::lock_guard lk(mutex_);
                return events_.size() >= count;
            },
            timeout);
    }
    // Forgets the events so far (between batches).
    void Reset() {
        std::lock_guard lk(mutex_);
        events_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<TTerminateInfo> events_;
    std::function<void(TCustomFFEngine*)> onFinal_;
};

// Where the tasks of a test's engines run: threads of the test program or worker processes (the
// built kaleondat-cli, named by KD_WORKER_PROGRAM). The engine tests run in both.
enum class TaskProcess { Thread, Worker };

inline std::string TaskProcessName(const ::testing::TestParamInfo<TaskProcess>& info) {
    return info.param == TaskProcess::Thread ? "Threads" : "Workers";
}

inline std::string
TaskProcessAndIntName(const ::testing::TestParamInfo<std::tuple<int, TaskProcess>>& info) {
    return std::to_string(std::get<0>(info.param)) +
           (std::get<1>(info.param) == TaskProcess::Thread ? "Threads" : "Workers");
}

// The mode of the test now running; the fixture sets it before the test body.
inline TaskProcess& CurrentTaskProcess() {
    static TaskProcess mode = TaskProcess::Thread;
    return mode;
}

// The engine of the tests: the component in the mode of the test now running.
class TestEngine : public TFFEngine {
public:
    TestEngine() { SetWorkerProcesses(CurrentTaskProcess() == TaskProcess::Worker); }
};

// Instantiates a suite of EngineTest (or of a fixture taking the same parameter) in both modes.
#define KD_IN_BOTH_TASK_PROCESSES(Suite)                                                           \
    INSTANTIATE_TEST_SUITE_P(TaskProcesses, Suite,                                                 \
                             ::testing::Values(TaskProcess::Thread, TaskProcess::Worker),          \
                             TaskProcessName)

class EngineTestBase : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = std::filesystem::temp_directory_path() /
               ("kd_engine_" + std::to_string(rd()) + "_" + std::to_string(rd()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    std::string Out(const std::string& name) const { return (dir_ / name).string(); }

    static std::string Dat() { return fixtures::Path(fixtures::Fixture::VcdPalDat); }
    static std::string LongDat() { return fixtures::Path(fixtures::Fixture::Long30sDat); }

    // An AVI with MP2 audio and the given video codec and size.
    static TOutputOptions Avi(const char* videoCodec, const char* frameSize) {
        TOutputOptions o;
        o.VideoCodec = videoCodec;
        o.FrameSize = frameSize;
        o.AudioCodec = "mp2";
        return o;
    }
    // A small, quick AVI: MPEG-4 176x144.
    static TOutputOptions SmallAvi() { return Avi("mpeg4", "176x144"); }
    // A slow AVI: H.264 at 1280x720 (seconds for the 30-second source), for tests that act while
    // a task is still converting; the small one converts it in a fraction of a second.
    static TOutputOptions SlowAvi() { return Avi("libx264", "1280x720"); }

    // Adds a task converting `source` into `name` (in the test folder) with `options` (the small
    // AVI when null); its index.
    int AddAviTask(TCustomFFEngine& engine, const std::string& name,
                   const std::string& source = Dat(), const TOutputOptions* given = nullptr) {
        const int index = engine.AddTask(source);
        EXPECT_GE(index, 0) << engine.LastError();
        if (index < 0)
            return index;
        const TOutputOptions options = given ? *given : SmallAvi();
        EXPECT_TRUE(engine.SetOutputFile(index, Out(name), &options)) << engine.LastError();
        return index;
    }

    std::filesystem::path dir_;
};

class EngineTest : public EngineTestBase, public ::testing::WithParamInterface<TaskProcess> {
protected:
    void SetUp() override {
        CurrentTaskProcess() = GetParam();
        EngineTestBase::SetUp();
    }
    bool Workers() const { return GetParam() == TaskProcess::Worker; }
};

// A fixture with a parameter of its own beside the task process.
template <typename T>
class EngineTestWith : public EngineTestBase,
                       public ::testing::WithParamInterface<std::tuple<T, TaskProcess>> {
protected:
    void SetUp() override {
        CurrentTaskProcess() = std::get<1>(this->GetParam());
        EngineTestBase::SetUp();
    }
    T Param() const { return std::get<0>(this->GetParam()); }
};
