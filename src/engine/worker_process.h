#pragma once

// Starting a worker process: where the program is, and a child with its two pipes.

#include <sys/types.h>

#include <cstdint>
#include <string>

// The worker program: $KD_WORKER_PROGRAM when set, else `kaleondat-cli` in the folder of the
// running program. Empty when that file is not an executable.
std::string FindWorkerProgram();

// A started worker: its process and the engine's ends of the channels.
struct TWorkerProcess {
    pid_t Pid = -1;
    int CommandFd = -1; // written by the engine; the child's standard input (a socket)
    int ReportFd = -1;  // read by the engine; the child's descriptor 3 (a pipe)
};

// Starts `program worker` with the channels in place, standard output on /dev/null and standard
// error shared, then caps its address space at `memoryLimit` bytes (0: no cap) and forbids core
// dumps before the child reads its task. False with the reason in `error`.
bool SpawnWorker(const std::string& program, int64_t memoryLimit, TWorkerProcess& process,
                 std::string& error);

// The engine's cap at construction: the larger of 8 GiB and the machine's memory, generous for
// any codec; 0 (no cap) in a sanitizer build.
int64_t DefaultWorkerMemoryLimit();
