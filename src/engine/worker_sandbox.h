#pragma once

#include <string>

// Narrows what a worker process may ask of the kernel before it opens the task's files: a
// decoder that a crafted file has taken over cannot start programs, attach to other processes,
// read their memory or load kernel code. Calls outside that short list behave as before, so no
// library path a conversion takes is cut off. Needs PR_SET_NO_NEW_PRIVS set beforehand.
//
// Returns an empty string once the filter is in force for every thread of the process, or why
// it is not (an old kernel, a processor this filter is not written for): the worker goes on
// without it and says so in its log.
std::string ConfineWorkerProcess();
