#pragma once

#include <cstdint>
#include <string>

// What opening a source to learn its length gave.
struct TDurationResult {
    enum TKind {
        drKnown,      // DurationUs holds the length
        drNoDuration, // the file opened, but its demuxer reports no length
        drFailed,     // the file could not be opened; Error says why
    };
    TKind Kind = drFailed;
    std::int64_t DurationUs = 0;
    std::string Error;
};

// Reads a source's duration for the range preset of the option window. The engine serves it:
// it opens the file as an input (with `forcedFormat` as the demuxer when not empty), reads the
// demuxer's duration, and forgets the input again. Tests and the command line may fake it.
class IDurationSource {
public:
    virtual ~IDurationSource() = default;
    virtual TDurationResult ReadDuration(const std::string& fileName,
                                         const std::string& forcedFormat) = 0;
};
