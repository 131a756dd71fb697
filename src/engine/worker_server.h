#pragma once

// Starting workers cheaply. Loading the codec libraries and the hundreds of libraries they pull
// in costs a new process far more than the whole protocol does, so workers are not started from
// the program file each time: one server process (`kaleondat-cli worker --server`) loads them
// once and forks a worker per task, already loaded. The engine talks to the server over a
// socket of its own (descriptor 3 of the server):
//
//   engine -> server   a request: the address-space cap (int64) with the worker's two channel
//                      ends passed along (command socket, report pipe)
//   server -> engine   TWorkerServerReply: the new worker's pid (or -errno) for each request in
//                      turn, and each worker's wait status when it has exited
//
// The server is single-threaded, so a fork of it is a complete process.

#include <sys/types.h>

#include <cstdint>

struct TWorkerServerRequest {
    int64_t MemoryLimit = 0;
};

struct TWorkerServerReply {
    enum : int32_t { Started = 1, Exited = 2 };
    int32_t Kind = 0;
    int32_t Pid = 0;    // Started: the pid, or -errno when the fork failed
    int32_t Status = 0; // Exited: the wait status
};

// The server's loop on `socketFd`. Returns when the engine has closed its end (the workers that
// still run go on: they end with their own channels). In a forked worker it never returns: the
// worker's run ends the process with its exit status.
int RunWorkerServer(int socketFd);
