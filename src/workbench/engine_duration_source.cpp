/*
 * Reads a file's duration by adding the file as the only task of this object's own engine, looking
 * at the first input's demuxer context, and then emptying the task list again. A failed add and
 * any std::exception come back as drFailed, carrying the engine's last error or the exception's
 * message.
 */
#include "engine_duration_source.h"

extern "C" {
#include <libavformat/avformat.h>
}

TDurationResult TEngineDurationSource::ReadDuration(const std::string& fileName,
                                                    const std::string& forcedFormat) {
    TDurationResult result;
    TInputOptions input;
    input.FileName = fileName;
    input.FileFormat = forcedFormat;
    try {
        // Emptying first keeps the new task the only one, even after an earlier call left its task
        // behind by throwing.
        engine_.ClearTasks();
        const int task = engine_.AddTask(fileName, &input);
        if (task < 0) {
            result.Kind = TDurationResult::drFailed;
            result.Error = engine_.LastError();
            return result;
        }
        const AVFormatContext* ic = engine_.InputFormatContext(task, 0);
        // libavformat gives the duration in AV_TIME_BASE units, which are microseconds;
        // AV_NOPTS_VALUE or a negative value means the demuxer does not know it.
        if (ic == nullptr || ic->duration == AV_NOPTS_VALUE || ic->duration < 0) {
            result.Kind = TDurationResult::drNoDuration;
        } else {
            result.Kind = TDurationResult::drKnown;
            result.DurationUs = ic->duration;
        }
        engine_.ClearTasks();
    } catch (const std::exception& e) {
        result.Kind = TDurationResult::drFailed;
        result.Error = e.what();
    }
    return result;
}
