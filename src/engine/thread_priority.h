#pragma once

// Worker thread priorities on this platform: nice values of the worker threads. Lowering is open
// to every user; raising above normal needs a right that a desktop user rarely has.

#include "base_component.h"
#include "convert_thread.h"

// Name of a priority as the component's property shows it ("tpIdle" ... "tpTimeCritical").
const char* ThreadPriorityName(TThreadPriority priority);

// True when a thread of this process may take the nice value of `priority`. Found out once per
// value by trying it on a short-lived thread, then remembered.
bool ThreadPriorityAllowed(TThreadPriority priority);

// The priority a worker is started with: `requested` when the process may take it, else
// tpNormal. The first refusal in the process is logged (with `sender`); later ones are not.
TThreadPriority EffectiveThreadPriority(TThreadPriority requested, const TFFBaseComponent* sender);

// Test seam: replaces the trial of a nice value (null restores the real one) and forgets what was
// found out and whether a refusal was logged.
void SetThreadPriorityTrialForTest(bool (*trial)(int nice));
