#pragma once

// What an option needs from the job it configures. The transcoding job implements it; the tests
// use a small fake. Options themselves only write TOptionState; everything that has to touch open
// files or the job's run state goes through here.

#include <cstdint>
#include <string>

class TFFBaseComponent;

class IOptionJob {
public:
    virtual ~IOptionJob() = default;

    // The sender of the log lines the options write (the job). May be null.
    virtual const TFFBaseComponent* LogSender() const = 0;

    // Counts of the files opened so far and the job's capacity (files per kind).
    virtual int InputCount() const = 0;
    virtual int OutputCount() const = 0;
    virtual int MaxFiles() const = 0;

    // "newvideo"/"newaudio"/"newsubtitle": add one stream of that kind to the last opened output
    // file from the pending state. The dispatcher has already checked OutputCount() > 0; the job
    // raises FFmpegException on a constructor failure.
    virtual void NewVideoStream() = 0;
    virtual void NewAudioStream() = 0;
    virtual void NewSubtitleStream() = 0;

    // "target": apply a target preset; type without its norm prefix, norm "pal", "ntsc", "film" or
    // "auto", default norm "pal" or "ntsc". Raises FFmpegException ("Unknown target type", ...).
    virtual void ApplyTarget(const std::string& type, const std::string& norm,
                             const std::string& defaultNorm) = 0;

    // "vhook": load a frame-hook module with its arguments; false when it cannot be loaded.
    virtual bool AddFrameHook(const std::string& moduleAndArgs) = 0;

    // "t" also becomes the job's total duration.
    virtual void SetTotalDurationUs(int64_t durationUs) = 0;
};
