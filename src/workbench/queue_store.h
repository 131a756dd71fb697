#pragma once

#include "engine_records.h"

#include <cstdint>

#include <string>
#include <vector>

// One row of the list as it is saved between sessions: its records and the status it had.
struct TSavedRow {
    TInputOptions Input;
    TOutputOptions Output;
    std::string Status;
    int64_t DurationUs = 0; // the source's length as probed at adding (0: unknown)
};

// What loading the saved queue found.
struct TQueueLoad {
    enum TKind { qlNone, qlLoaded, qlMovedAside } Kind = qlNone;
    std::vector<TSavedRow> Rows;
    std::string Message; // for qlMovedAside: what was wrong, and where the file went
};

// The job list kept on disk so that it outlives the program, a crash or a power cut. The file is
// replaced by writing a temporary file beside it, flushing it to the disk and renaming it over
// the old one: whatever instant the program dies at, the file is the old list or the new one.
class TQueueStore {
public:
    explicit TQueueStore(std::string path) : path_(std::move(path)) {}

    const std::string& Path() const { return path_; }

    // False with the reason when the file could not be written (the old file then stays).
    bool Save(const std::vector<TSavedRow>& rows, std::string& error) const;
    // A missing file is qlNone; a damaged or foreign one is renamed to "<path>.bad" (replacing an
    // older one) and reported as qlMovedAside.
    TQueueLoad Load() const;
    // Empties the saved queue ("清空").
    bool Clear(std::string& error) const { return Save({}, error); }

    // $XDG_STATE_HOME/kaleondat/queue.json, else ~/.local/state/kaleondat/queue.json.
    static std::string DefaultPath();

private:
    std::string path_;
};
