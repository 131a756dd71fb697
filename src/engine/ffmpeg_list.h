#pragma once

// The engine's task list: owns its jobs. Not synchronised: the component guards it.

#include "ffmpeg_job.h"

#include <memory>
#include <vector>

class TFFmpegList {
public:
    TFFmpegList() = default;
    TFFmpegList(const TFFmpegList&) = delete;
    TFFmpegList& operator=(const TFFmpegList&) = delete;

    // Takes the job; returns its index.
    int Add(std::unique_ptr<TFFmpeg> job);
    // Frees every job.
    void Clear();
    // Frees the job at `index` (out of range: nothing).
    void Delete(int index);
    // Removes every job from the list without freeing it.
    std::vector<std::unique_ptr<TFFmpeg>> TakeAll();
    TFFmpeg* Item(int index) const;
    int IndexOf(const TCustomFFmpeg* job) const;
    int Count() const { return static_cast<int>(jobs_.size()); }
    // The jobs, for a broadcast made outside the component's lock.
    std::vector<TFFmpeg*> Items() const;

    // Broadcasts over every job in the list.
    void PauseAll();
    void ResumeAll();
    void StopAll(bool wait);
    void SetPreview(bool on);
    void SetPreviewBitmap(bool on);

private:
    std::vector<std::unique_ptr<TFFmpeg>> jobs_;
};

// The same broadcasts over a snapshot of the list.
void PauseJobs(const std::vector<TFFmpeg*>& jobs);
void ResumeJobs(const std::vector<TFFmpeg*>& jobs);
void StopJobs(const std::vector<TFFmpeg*>& jobs, bool wait);
void SetJobsHookFlag(const std::vector<TFFmpeg*>& jobs, int bit, bool on);
