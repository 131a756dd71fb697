#pragma once

// The engine's job class: a transcoding job plus what the engine keeps per file of it — a media
// probe per opened input (so that a caller can read the stream information of what it added),
// and copies of the option records each input and output file was given.

#include "av_probe.h"
#include "codec_threads.h"
#include "custom_ffmpeg.h"
#include "engine_records.h"

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class TWorkerTask;

class TFFmpeg : public TCustomFFmpeg {
public:
    TFFmpeg(int maxFiles, TFFBaseComponent* owner);
    ~TFFmpeg() override;

    // The probe of input `index`, created on demand and attached to the opened input; null when
    // that input is not open (before it was opened, or after the run closed the files).
    TAVProbe* InputProbe(int index);

    // Stored option records (null when none was given for that file).
    const TInputOptions* InputOptions(int index) const;
    void SetInputOptions(int index, const TInputOptions* options);
    const TOutputOptions* OutputOptions(int index) const;
    void SetOutputOptions(int index, const TOutputOptions* options);

    // Video streams this task will encode, recorded as its outputs are opened; the engine shares
    // the cores out by them when the task starts.
    std::vector<TVideoStreamHint> VideoHints;

    // Set by the engine when it starts the task, cleared when the task's notice arrives: the
    // task counts as running in between.
    std::atomic<bool> EngineStarted{false};

    // A task run in a worker process has a stand-in for its run (set once, when the engine starts
    // it there); null for a task that runs here.
    void SetRemote(std::unique_ptr<TWorkerTask> remote);
    TWorkerTask* Remote() const { return remotePtr_.load(); }

    // The run's state and control, wherever the run happens.
    bool TaskRunning() const;
    bool TaskFinished() const;
    bool TaskExceptionRaised() const;
    std::string TaskExceptionMessage() const;
    void StopTask(bool wait);
    void PauseTask();
    void ResumeTask();

private:
    std::unique_ptr<TWorkerTask> remote_;
    std::atomic<TWorkerTask*> remotePtr_{nullptr};
    std::vector<std::unique_ptr<TAVProbe>> probes_;
    std::vector<std::optional<TInputOptions>> inputOptions_;
    std::vector<std::optional<TOutputOptions>> outputOptions_;
};
