#pragma once

// Starting a worker process: where the program is, and a child with its two pipes.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>

// The worker program: $KD_WORKER_PROGRAM when set, else `kaleondat-cli` in the folder of the
// running program. Empty when that file is not an executable, and in a worker process.
std::string FindWorkerProgram();

// Marks this process as a worker: it runs its one task itself and never starts workers (or a
// worker server) of its own. Called before the worker creates its engine.
void MarkWorkerProcess();

// A started worker: its process and the engine's ends of the channels.
struct TWorkerProcess {
    pid_t Pid = -1;
    int CommandFd = -1;     // written by the engine; the child's standard input (a socket)
    int ReportFd = -1;      // read by the engine; the child's descriptor 3 (a pipe)
    bool ViaServer = false; // forked by the worker server (worker_server.h), not by this process
};

// Starts a worker with the channels in place, standard output on /dev/null and standard error
// shared, its address space capped at `memoryLimit` bytes (0: no cap) and no core dumps, before
// it reads its task. Forked by the worker server of `program` (started on first use, and again
// when it was lost); when no server can be had, `program worker` is started directly. False with
// the reason in `error`.
bool SpawnWorker(const std::string& program, int64_t memoryLimit, TWorkerProcess& process,
                 std::string& error);

// Starts the worker server of `program` now, unless it runs already: it loads the libraries
// while the caller goes on (adding the batch's files), so that the first task need not wait.
void PrestartWorkerServer(const std::string& program);

// Waits until the worker has exited and returns its wait status; kills it once `deadline` has
// passed. -1 when the status cannot be known (its server was lost).
int ReapWorker(const TWorkerProcess& process, std::chrono::steady_clock::time_point deadline);

// The engine's cap at construction: the larger of 8 GiB and the machine's memory, generous for
// any codec; 0 (no cap) in a sanitizer build.
int64_t DefaultWorkerMemoryLimit();
