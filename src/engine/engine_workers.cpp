// Choosing per task between a thread of this process and a worker process.

#include "ff_engine.h"
#include "ff_logger.h"
#include "worker_process.h"

namespace {

// The name a job opened a file under (what its context was created with).
std::string OpenedName(const AVFormatContext* context) {
    return context && context->url ? context->url : "";
}

} // namespace

std::unique_ptr<TWorkerTask> TCustomFFEngine::PrepareWorker(TFFmpeg* job, int index,
                                                            TThreadPriority priority) {
    auto inThread = [&](const char* why) -> std::unique_ptr<TWorkerTask> {
        LogComponentFmt(this, llInfo, "Task %d runs in a thread of this process (%s).", index, why);
        return nullptr;
    };
    // A job without files fails at its start: let it, the same way in either mode.
    if (job->InputCount() < 1 || job->OutputCount() < 1)
        return inThread("nothing to convert");
    if (!workerProcesses_.load())
        return inThread("worker processes off");
    // Pictures that handlers or modules of this process draw on or show must come from here.
    if (job->OnCustomHook || job->FrameHookModulesInUse() || job->HookFlags() != 0)
        return inThread("its pictures are needed here");
    const std::string program = FindWorkerProgram();
    if (program.empty())
        return inThread("no worker program found");

    TWorkerAssignment assignment;
    assignment.InputFile = OpenedName(job->InputFormatContext(0));
    if (const TInputOptions* options = job->InputOptions(0))
        assignment.Input = *options;
    for (int i = 0; i < job->OutputCount(); ++i) {
        TWorkerAssignment::TOutput output;
        output.FileName = OpenedName(job->OutputFormatContext(i));
        if (const TOutputOptions* options = job->OutputOptions(i))
            output.Options = *options;
        assignment.Outputs.push_back(std::move(output));
    }
    assignment.ProgressIntervalUs = job->ProgressInterval;
    assignment.VideoThreads = job->CodecThreads(AVMEDIA_TYPE_VIDEO);
    assignment.AudioThreads = job->CodecThreads(AVMEDIA_TYPE_AUDIO);
    assignment.SubtitleThreads = job->CodecThreads(AVMEDIA_TYPE_SUBTITLE);
    assignment.EncoderThreads = job->EncoderThreads();
    assignment.Priority = priority;
    if (const TFFLogger* logger = TFFLogger::Instance())
        assignment.LogLevel = logger->LogLevel();

    TWorkerSettings settings;
    settings.Program = program;
    settings.TimeoutSec = workerTimeoutSec_.load();
    settings.MemoryLimit = workerMemoryLimit_.load();
    LogComponentFmt(this, llInfo, "Task %d runs in a worker process.", index);
    // The worker opens the files itself: this process lets go of them (an output not written
    // yet is removed, as a run's end would) so that nothing here holds the untrusted input open.
    job->Close();
    return std::make_unique<TWorkerTask>(*job, std::move(assignment), std::move(settings));
}
