#pragma once

// The batch manifest of plan, run-task and collect: the only thing the machines of a batch share
// besides the folders. A version line, then one line per task, tab-separated:
//
//   kaleondat-manifest<TAB>1
//   INDEX<TAB>SOURCE<TAB>OUTPUT<TAB>REPLACES<TAB>INPUT-RECORD<TAB>OUTPUT-RECORD
//
// INDEX counts from 0 in line order; SOURCE and OUTPUT are absolute paths; REPLACES is "-", or
// "SIZE:MTIME" (nanoseconds) of a file that was under OUTPUT when the plan was made with
// overwriting chosen, so that this old file is not taken for a finished task; the records are
// the engine's input and output records as one-line JSON.

#include "engine_records.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* kManifestMagic = "kaleondat-manifest";
inline constexpr int kManifestVersion = 1;

struct TManifestTask {
    int Index = 0;
    std::string Source;
    std::string Output;
    std::string Replaces = "-";
    TInputOptions Input;
    TOutputOptions OutputRecord;
};

// The manifest's text.
std::string ManifestText(const std::vector<TManifestTask>& tasks);

// Reads a manifest. False with a message naming the file (and the line) when it cannot be read,
// is of another version or has a damaged line.
bool ReadManifest(const std::string& path, std::vector<TManifestTask>& tasks, std::string& error);

// "SIZE:MTIME" of the file at `path`, "-" when there is none.
std::string FileIdentity(const std::string& path);

// True when a path can be written into a manifest line (no tab, no line break).
bool FitsManifest(const std::string& path);

// The state of a task from the files on disk: "done" when its output is under its final name
// (and is not the old file it replaces), "unfinished" when only its temporary file is there,
// "missing" otherwise. An output is only ever renamed to its final name complete.
const char* TaskState(const TManifestTask& task);
