/*
 * Loads the codec libraries, installs the log router with the caller's handler or a no-op one,
 * then runs every test with a stack-local queue as the main-thread dispatcher. If loading fails it
 * returns 1 before any dispatcher is set.
 */
#include "engine_runtime_main.h"

#include "ff_loader.h"
#include "main_thread_dispatcher.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace testsupport {

int RunTestsWithEngineRuntime(TFFLogger& logger, TLogLevel level, TQueueDispatcher*& dispatcher) {
    logger.TriggerEventInMainThread = false;
    if (!logger.OnLog)
        logger.OnLog = [](const TFFBaseComponent*, uint32_t, TLogLevel, const std::string&) {};
    if (!FFLoader().LoadLibs(kEngineLibraries)) {
        std::fprintf(stderr, "cannot load the codec libraries: %s\n",
                     FFLoader().LastErrMsg().c_str());
        return 1;
    }
    logger.InstallLogCallback();
    logger.SetLogLevel(level);
    // The queue lives in this frame, so the global dispatcher and the caller's pointer are both
    // cleared after RUN_ALL_TESTS, before the queue is destroyed.
    TQueueDispatcher queue;
    dispatcher = &queue;
    SetMainThreadDispatcher(&queue);
    const int result = RUN_ALL_TESTS();
    SetMainThreadDispatcher(nullptr);
    dispatcher = nullptr;
    return result;
}

} // namespace testsupport
