#include "cli_verbs.h"

#include "av_probe.h"
#include "ff_loader.h"
#include "ffmpeg_exception.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>

// kaleondat-cli probe FILE [FORMAT]: the media information text of FILE, with FORMAT naming the
// demuxer when given. Exit status 0 when the file was described, 1 when it could not be, 2 on a
// usage error.
int RunProbeVerb(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: kaleondat-cli probe FILE [FORMAT]\n");
        return 2;
    }
    const std::string fileName = argv[1];
    const std::string formatName = argc == 3 ? argv[2] : "";

    // A pipe or a device would have the probe wait for bytes that may never come.
    struct stat st {};
    if (::stat(fileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "%s: not a regular file\n", fileName.c_str());
        return 1;
    }

    std::string error;
    if (!LoadLibrarySet(kEngineLibraries, "", error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    try {
        TAVProbe probe;
        if (!probe.LoadFile(fileName, formatName)) {
            std::fprintf(stderr, "%s\n", probe.LastErrMsg().c_str());
            return 1;
        }
        const std::string text = probe.FileInfoText();
        std::fwrite(text.data(), 1, text.size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    } catch (const FFmpegException& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
