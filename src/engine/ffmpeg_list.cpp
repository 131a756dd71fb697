/*
 * Owns the engine's jobs, whose positions are the task indices. Each broadcast member takes a
 * pointer snapshot with Items and passes it to a free function. These functions go through each
 * job's Task* methods, so they reach runs here and runs in worker processes alike.
 */
#include "ffmpeg_list.h"

int TFFmpegList::Add(std::unique_ptr<TFFmpeg> job) {
    jobs_.push_back(std::move(job));
    return static_cast<int>(jobs_.size()) - 1;
}

void TFFmpegList::Clear() {
    jobs_.clear();
}

// Erasing shifts later jobs down: deleting index 1 of three makes the old index 2 index 1.
void TFFmpegList::Delete(int index) {
    if (index < 0 || index >= Count())
        return;
    jobs_.erase(jobs_.begin() + index);
}

// Swapping leaves the list empty while the caller keeps ownership of every job.
std::vector<std::unique_ptr<TFFmpeg>> TFFmpegList::TakeAll() {
    std::vector<std::unique_ptr<TFFmpeg>> taken;
    taken.swap(jobs_);
    return taken;
}

TFFmpeg* TFFmpegList::Item(int index) const {
    if (index < 0 || index >= Count())
        return nullptr;
    return jobs_[index].get();
}

int TFFmpegList::IndexOf(const TCustomFFmpeg* job) const {
    for (int i = 0; i < Count(); ++i)
        if (jobs_[i].get() == job)
            return i;
    return -1;
}

std::vector<TFFmpeg*> TFFmpegList::Items() const {
    std::vector<TFFmpeg*> items;
    items.reserve(jobs_.size());
    for (const auto& job : jobs_)
        items.push_back(job.get());
    return items;
}

void TFFmpegList::PauseAll() {
    PauseJobs(Items());
}
void TFFmpegList::ResumeAll() {
    ResumeJobs(Items());
}
void TFFmpegList::StopAll(bool wait) {
    StopJobs(Items(), wait);
}
void TFFmpegList::SetPreview(bool on) {
    SetJobsHookFlag(Items(), 1, on);
}
void TFFmpegList::SetPreviewBitmap(bool on) {
    SetJobsHookFlag(Items(), 2, on);
}

void PauseJobs(const std::vector<TFFmpeg*>& jobs) {
    for (TFFmpeg* job : jobs)
        job->PauseTask();
}

void ResumeJobs(const std::vector<TFFmpeg*>& jobs) {
    for (TFFmpeg* job : jobs)
        job->ResumeTask();
}

void StopJobs(const std::vector<TFFmpeg*>& jobs, bool wait) {
    // Ask every job first, then wait: the running ones end in parallel rather than one by one.
    if (wait)
        for (TFFmpeg* job : jobs)
            if (job->TaskRunning())
                job->StopTask(false);
    // Without wait this pass only asks each job to stop; with wait, each call waits on a job that
    // was already asked.
    for (TFFmpeg* job : jobs)
        job->StopTask(wait);
}

// Each job's flags get a read-modify-write of one bit: with flags 2, setting bit 1 gives 3, and
// clearing it from 3 gives 2.
void SetJobsHookFlag(const std::vector<TFFmpeg*>& jobs, int bit, bool on) {
    for (TFFmpeg* job : jobs) {
        const int flags = job->HookFlags();
        job->SetHookFlags(on ? (flags | bit) : (flags & ~bit));
    }
}
