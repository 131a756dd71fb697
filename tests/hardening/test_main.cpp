// The hardening tests run with the codec libraries loaded and a queue dispatcher as the
// main-thread dispatcher (tests that drive the model pump it while they wait).

#include "hardening_main.h"

#include "engine_runtime_main.h"

#include <gtest/gtest.h>

namespace {
TQueueDispatcher* gDispatcher = nullptr;
} // namespace

TQueueDispatcher& Dispatcher() {
    return *gDispatcher;
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    TFFLogger logger;
    return testsupport::RunTestsWithEngineRuntime(logger, llError, gDispatcher);
}
