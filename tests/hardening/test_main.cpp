// The hardening tests run with the codec libraries loaded and a queue dispatcher as the
// main-thread dispatcher (tests that drive the model pump it while they wait).

#include "hardening_main.h"

#include "ff_loader.h"
#include "ff_logger.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {
TQueueDispatcher* gDispatcher = nullptr;
} // namespace

TQueueDispatcher& Dispatcher() {
    return *gDispatcher;
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    TFFLogger logger;
    logger.TriggerEventInMainThread = false;
    logger.OnLog = [](const TFFBaseComponent*, uint32_t, TLogLevel, const std::string&) {};
    if (!FFLoader().LoadLibs(kEngineLibraries)) {
        std::fprintf(stderr, "cannot load the codec libraries: %s\n",
                     FFLoader().LastErrMsg().c_str());
        return 1;
    }
    logger.InstallLogCallback();
    logger.SetLogLevel(llError);
    TQueueDispatcher dispatcher;
    gDispatcher = &dispatcher;
    SetMainThreadDispatcher(&dispatcher);
    const int result = RUN_ALL_TESTS();
    SetMainThreadDispatcher(nullptr);
    gDispatcher = nullptr;
    return result;
}
