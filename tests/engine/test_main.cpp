// The engine's tests run with the codec libraries loaded, a queue dispatcher as the main-thread
// dispatcher (the test thread pumps it while it waits), and a log router whose lines are kept.

#include "engine_test_support.h"

#include "engine_runtime_main.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TQueueDispatcher* gDispatcher = nullptr;
std::mutex gLogMutex;
std::vector<std::string> gLogLines;

} // namespace

TQueueDispatcher& Dispatcher() {
    return *gDispatcher;
}

std::vector<std::string> LogLines() {
    std::lock_guard lk(gLogMutex);
    return gLogLines;
}

void ClearLogLines() {
    std::lock_guard lk(gLogMutex);
    gLogLines.clear();
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The worker processes of the tests are the built command-line program's.
    ::setenv("KD_WORKER_PROGRAM", KD_WORKER_PROGRAM_PATH, 0);
    TFFLogger logger;
    logger.OnLog = [](const TFFBaseComponent*, uint32_t, TLogLevel, const std::string& message) {
        std::lock_guard lk(gLogMutex);
        gLogLines.push_back(message);
    };
    return testsupport::RunTestsWithEngineRuntime(logger, llInfo, gDispatcher);
}
