#pragma once

// The pipe protocol between the engine and a worker process (`kaleondat-cli worker`).
//
// Both directions carry one JSON object per line. The engine writes the task first (with the
// protocol version) and then control lines; the worker answers on its report descriptor with a
// greeting that repeats the version, then progress, log and end lines. Nothing is shared but the
// two pipes: a worker that lies or dies can only end its own task.
//
//   engine -> worker   {"v":1,"task":{...}}  then {"m":"pause"} {"m":"resume"} {"m":"stop"}
//   worker -> engine   {"m":"hello","v":1}
//                      {"m":"progress", TJobProgress fields}
//                      {"m":"log","level":N,"library":bool,"text":"..."}
//                      {"m":"end","finished":b,"exception":b,"message":"...","stats":{...}}

#include "engine_records.h"
#include "job_records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr int kWorkerProtocolVersion = 1;

// Everything a worker needs to rebuild one task as the engine built it: the files with the
// records they were given (in the order they were set), and the run settings the engine chose.
struct TWorkerAssignment {
    std::string InputFile;
    std::optional<TInputOptions> Input;
    struct TOutput {
        std::string FileName;
        std::optional<TOutputOptions> Options;
    };
    std::vector<TOutput> Outputs;
    int64_t ProgressIntervalUs = 500000;
    int VideoThreads = 1;
    int AudioThreads = 1;
    int SubtitleThreads = 1;
    bool EncoderThreads = false;
    int Priority = 3; // TThreadPriority
    int LogLevel = 5; // TLogLevel of the engine's log router
};

// Run figures of a task that are valid after its run.
struct TWorkerStats {
    int64_t VideoSize = 0, AudioSize = 0, OtherSize = 0, ExtraSize = 0;
    int DupFrames = 0, DropFrames = 0;
};

// The end of a task as its worker saw it.
struct TWorkerEnd {
    bool Finished = false;
    bool Exception = false;
    std::string Message;
    TWorkerStats Stats;
};

// One decoded line of either direction.
struct TWorkerMessage {
    enum TKind { Invalid, Task, Hello, Progress, Log, End, Pause, Resume, Stop } Kind = Invalid;
    int Version = 0;
    TWorkerAssignment Assignment; // Task
    TJobProgress Values;          // Progress
    int Level = 5;                // Log
    bool Library = false;         // Log: a line of the codec libraries rather than of a component
    std::string Text;             // Log; the reason when Invalid
    TWorkerEnd EndInfo;           // End
};

std::string EncodeTask(const TWorkerAssignment& assignment);
std::string EncodeControl(TWorkerMessage::TKind kind); // Pause, Resume or Stop
std::string EncodeHello();
std::string EncodeProgress(const TJobProgress& values);
std::string EncodeLog(int level, bool library, const std::string& text);
std::string EncodeEnd(const TWorkerEnd& end);

// Decodes one line (without its line feed); Kind is Invalid with the reason in Text when the
// line is not a message of this protocol version.
TWorkerMessage DecodeWorkerLine(const std::string& line);

// Splits what a descriptor delivers into lines. Not synchronised.
class TLineReader {
public:
    explicit TLineReader(int fd) : fd_(fd) {}
    // Reads what is available (one read); false at end of file or on an error.
    bool Fill();
    // The next whole line, if one has arrived.
    std::optional<std::string> Next();

private:
    int fd_;
    std::string buffer_;
    size_t start_ = 0;
};

// Writes all of `line` and a line feed; false when the other end is gone. Never raises SIGPIPE.
bool WriteLine(int fd, const std::string& line);
