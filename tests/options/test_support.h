#pragma once

// A fake job for the options and a capture of the log router's lines.

#include "log_level.h"
#include "option_job.h"
#include "option_state.h"

#include <string>
#include <vector>

// Records what the options ask of the job. Its stream constructors take the per-stream settings
// the way the real ones do (the name is recorded, then the kind's block is cleared).
class TFakeOptionJob : public IOptionJob {
public:
    explicit TFakeOptionJob(TOptionState& state) : state_(state) {}

    const TFFBaseComponent* LogSender() const override { return nullptr; }
    int InputCount() const override { return inputCount; }
    int OutputCount() const override { return outputCount; }
    int MaxFiles() const override { return maxFiles; }
    void NewVideoStream() override;
    void NewAudioStream() override;
    void NewSubtitleStream() override;
    void ApplyTarget(const std::string& type, const std::string& norm,
                     const std::string& defaultNorm) override {
        targets.push_back(type + "|" + norm + "|" + defaultNorm);
    }
    bool AddFrameHook(const std::string& args) override {
        hooks.push_back(args);
        return args.find("bad") == std::string::npos;
    }
    void SetTotalDurationUs(int64_t us) override { totalDurationUs = us; }

    // What an output open does with the pending state: one stream of each kind that has a codec.
    void OpenOutput();

    int inputCount = 0;
    int outputCount = 0;
    int maxFiles = 20;
    int64_t totalDurationUs = -1;
    std::vector<std::string> targets, hooks;
    // One entry per stream created: codec name ("copy" for stream copy) and, for video, the size
    // and filters it saw ("mpeg4 320x240 vf=...").
    std::vector<std::string> videoStreams, audioStreams, subtitleStreams;

private:
    TOptionState& state_;
};

// Log lines delivered by the router since the last ClearLog().
struct TLogLine {
    TLogLevel level;
    std::string message;
};
void ClearLog();
std::vector<TLogLine> LoggedLines();
bool Logged(const std::string& message, TLogLevel level);
bool LoggedContaining(const std::string& part);
