#pragma once

#include "main_thread_dispatcher.h"
#include "queue_dispatcher.h"

// The main-thread dispatcher of the test program; the test thread runs its hand-overs.
TQueueDispatcher& Dispatcher();
