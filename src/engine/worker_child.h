#pragma once

// The worker side of a task run in a process of its own (`kaleondat-cli worker`).

// Reads one task from `commandFd`, converts it with a job of this process, and reports on
// `reportFd` (see worker_protocol.h); obeys pause, resume and stop lines meanwhile, and stops the
// task when the command channel closes (the engine is gone). The codec libraries must be loaded
// and a log router must exist. Returns the process exit status: 0 once the end line was
// written, 3 when no valid task arrived.
//
// Fault injection for tests: the environment variable KD_WORKER_FAULT_INJECT, read only here,
// takes "segv:N", "abort:N", "exit:N" (status 7), "hang:N", "stall:N" (2 s), "oom:N" or
// "exec:N" (tries to start a shell, which the system call filter refuses) and acts at the Nth
// progress report of the task (N = 0: as soon as the task has arrived, before anything is opened);
// a third part, as in "segv:1:b.DAT", limits it to the tasks with a file name that contains that
// text.
int RunWorkerChild(int commandFd, int reportFd);
