#include "ffmpeg_job.h"

TFFmpeg::TFFmpeg(int maxFiles, TFFBaseComponent* owner)
    : TCustomFFmpeg(maxFiles, owner), probes_(maxFiles), inputOptions_(maxFiles),
      outputOptions_(maxFiles) {}

TFFmpeg::~TFFmpeg() {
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
