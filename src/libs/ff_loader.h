#pragma once

#include <cstdint>
#include <mutex>
#include <string>

// The libraries the program uses, in loading order. They are linked directly; "loading" one opens
// its shared object by file name, checks that the run-time version is the one the program was
// built against, and runs the post-load step (log callback for libavutil, file-name conversion
// for libavformat).
enum TLibrary : int {
    libAVCodec = 0,
    libAVDevice = 1,
    libAVFilter = 2,
    libAVFormat = 3,
    libAVUtil = 4,
    libSwScale = 5,
    libMSVCRT = 6, // the C run-time library
    libSDL = 7,
};

using TLibrarySet = uint8_t; // bit (1 << TLibrary)
constexpr TLibrarySet LibBit(TLibrary lib) {
    return static_cast<TLibrarySet>(1u << lib);
}

// The engine's set: codec, filter, format, util, scale and the C run-time.
constexpr TLibrarySet kEngineLibraries = LibBit(libAVCodec) | LibBit(libAVFilter) |
                                         LibBit(libAVFormat) | LibBit(libAVUtil) |
                                         LibBit(libSwScale) | LibBit(libMSVCRT);
// The player's set: the engine's and SDL.
constexpr TLibrarySet kPlayerLibraries = kEngineLibraries | LibBit(libSDL);

class TFFmpegLoader {
public:
    TFFmpegLoader();
    ~TFFmpegLoader();
    TFFmpegLoader(const TFFmpegLoader&) = delete;
    TFFmpegLoader& operator=(const TFFmpegLoader&) = delete;

    std::string LastErrMsg() const;
    void SetLibraryPath(const std::string& folder);
    std::string LibraryPath() const;
    // The file name override of one library (tests use it to make a load fail); empty = default.
    void SetFileNameOverride(TLibrary lib, const std::string& fileName);
    // Override when set, else "lib<base>.so.<major>" (the C run-time: "libc.so.6", SDL:
    // "libSDL2-2.0.so.0").
    std::string GetLibraryFileName(TLibrary lib) const;

    bool LoadLib(TLibrary lib);
    bool LoadLibs(TLibrarySet set);
    bool IsLibLoaded(TLibrary lib) const;
    bool AreLibsLoaded(TLibrarySet set) const;
    void UnloadLib(TLibrary lib);
    void UnloadLibs(TLibrarySet set);

    // Test seam: the major version the run-time check expects for a library (-1 = built-in).
    void SetExpectedMajorForTest(TLibrary lib, int major);

private:
    struct Impl;
    Impl* impl_;
};

// The single loader of the process.
TFFmpegLoader& FFLoader();

// Loads the engine's libraries from `folder` (empty: the system's search path), the way the
// engine's and the player's LoadLibraries do; false with the reason in `error`.
bool LoadLibrarySet(TLibrarySet set, const std::string& folder, std::string& error);

// The process-wide codec lock: held around every codec open and close and every stream-information
// probe, by jobs, the probe and the player alike.
std::recursive_mutex& CodecLock();
