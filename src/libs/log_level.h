#pragma once

#include <string>

// The eight log levels of the router, in the order of their ordinals.
enum TLogLevel : int {
    llQuiet = 0,
    llPanic = 1,
    llFatal = 2,
    llError = 3,
    llWarning = 4,
    llInfo = 5,
    llVerbose = 6,
    llDebug = 7,
};

// Library level of a router level: (ordinal - 1) * 8, so llQuiet is -8 and llDebug 48.
int LogLevelToLibrary(TLogLevel level);

// Router level of a library level: level div 8 + 1 (truncating toward zero), clamped to 0..7.
TLogLevel LibraryToLogLevel(int libraryLevel);

// Lower-case name of a level ("quiet" ... "debug").
const char* LogLevelName(TLogLevel level);
