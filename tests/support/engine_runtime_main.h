#pragma once

// What the engine-level test programs set up around their tests: the codec libraries loaded, the
// log router installed at `level` (its OnLog set by the caller, a no-op by default), and a queue
// dispatcher as the main-thread dispatcher, published through `dispatcher` while the tests run
// (tests that wait for events pump it).

#include "ff_logger.h"
#include "queue_dispatcher.h"

namespace testsupport {

// Runs every test; the process's exit status (1 when the libraries cannot be loaded).
int RunTestsWithEngineRuntime(TFFLogger& logger, TLogLevel level, TQueueDispatcher*& dispatcher);

} // namespace testsupport
