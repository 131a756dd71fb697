#include "ffmpeg_job.h"

#include "worker_task.h"

// With maxFiles 20, indices 0..19 are slots; 20 or -1 gives null or is ignored.
TFFmpeg::TFFmpeg(int maxFiles, TFFBaseComponent* owner)
    : TCustomFFmpeg(maxFiles, owner), probes_(maxFiles), inputOptions_(maxFiles),
      outputOptions_(maxFiles) {}

TFFmpeg::~TFFmpeg() {
    if (remote_) {
        remote_.reset(); // stops the child and waits until its notice is over
        // The job itself never ran: it must not send a notice of its own when it goes.
        OnTerminate = nullptr;
        OnProgress = nullptr;
    }
    // The probes only borrow the inputs' contexts: let go of them before the job closes them.
    for (auto& probe : probes_)
        if (probe)
            probe->CloseFile();
}

TAVProbe* TFFmpeg::InputProbe(int index) {
    if (index < 0 || index >= static_cast<int>(probes_.size()))
        return nullptr;
    AVFormatContext* context = InputFormatContext(index);
    auto& probe = probes_[index];
    if (!context) {
        if (probe)
            probe->CloseFile(); // the context it described is gone
        return nullptr;
    }
    // A probe is made on the first call for its slot and then reused; it is reattached only when
    // the input's context pointer differs from the one it describes.
    if (!probe)
        probe = std::make_unique<TAVProbe>(this);
    if (probe->FormatContext() != context)
        probe->AttachContext(context);
    return probe.get();
}

const TInputOptions* TFFmpeg::InputOptions(int index) const {
    if (index < 0 || index >= static_cast<int>(inputOptions_.size()) || !inputOptions_[index])
        return nullptr;
    return &*inputOptions_[index];
}

void TFFmpeg::SetInputOptions(int index, const TInputOptions* options) {
    if (index < 0 || index >= static_cast<int>(inputOptions_.size()))
        return;
    // The record is copied into the slot, so the caller's object need not outlive the call; null
    // empties the slot.
    if (options)
        inputOptions_[index] = *options;
    else
        inputOptions_[index].reset();
}

const TOutputOptions* TFFmpeg::OutputOptions(int index) const {
    if (index < 0 || index >= static_cast<int>(outputOptions_.size()) || !outputOptions_[index])
        return nullptr;
    return &*outputOptions_[index];
}

void TFFmpeg::SetOutputOptions(int index, const TOutputOptions* options) {
    if (index < 0 || index >= static_cast<int>(outputOptions_.size()))
        return;
    if (options)
        outputOptions_[index] = *options;
    else
        outputOptions_[index].reset();
}

void TFFmpeg::SetRemote(std::unique_ptr<TWorkerTask> remote) {
    remote_ = std::move(remote);
    remotePtr_.store(remote_.get());
}

bool TFFmpeg::TaskRunning() const {
    const TWorkerTask* r = Remote();
    return r ? r->Running() : Running();
}
bool TFFmpeg::TaskFinished() const {
    const TWorkerTask* r = Remote();
    return r ? r->Finished() : Finished();
}
bool TFFmpeg::TaskExceptionRaised() const {
    const TWorkerTask* r = Remote();
    return r ? r->ExceptionRaised() : ExceptionRaised();
}
std::string TFFmpeg::TaskExceptionMessage() const {
    const TWorkerTask* r = Remote();
    return r ? r->ExceptionMessage() : ExceptionMessage();
}
void TFFmpeg::StopTask(bool wait) {
    if (TWorkerTask* r = Remote())
        r->Stop(wait);
    else
        Stop(wait);
}
void TFFmpeg::PauseTask() {
    if (TWorkerTask* r = Remote())
        r->Pause();
    else
        Pause();
}
void TFFmpeg::ResumeTask() {
    if (TWorkerTask* r = Remote())
        r->Resume();
    else
        Resume();
}
