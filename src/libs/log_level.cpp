/*
 * Maps router levels to library levels and back on a step of 8, and names the levels.
 */
#include "log_level.h"

int LogLevelToLibrary(TLogLevel level) {
    return (static_cast<int>(level) - 1) * 8;
}

TLogLevel LibraryToLogLevel(int libraryLevel) {
    // For example, 16 gives 3 (error), 20 also gives 3, and 56 gives 8, which is clamped to 7
    // (debug).
    int ordinal = libraryLevel / 8 + 1; // C++ division truncates toward zero, as wanted
    if (ordinal < llQuiet)
        ordinal = llQuiet;
    if (ordinal > llDebug)
        ordinal = llDebug;
    return static_cast<TLogLevel>(ordinal);
}

const char* LogLevelName(TLogLevel level) {
    static const char* const names[] = {"quiet",   "panic", "fatal",   "error",
                                        "warning", "info",  "verbose", "debug"};
    const int i = static_cast<int>(level);
    return (i >= 0 && i <= 7) ? names[i] : "unknown";
}
