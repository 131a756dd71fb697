#include "fuzz_targets.h"

#include "ffmpeg_exception.h"
#include "presets.h"
#include "recording_option_job.h"
#include "task_option_text.h"

namespace kdfuzz {

std::string TaskOptionText(const uint8_t* data, size_t size) {
    Initialize();
    const std::string text(reinterpret_cast<const char*>(data), size);
    // A preset option may name any file (a device that never ends, too); the fuzzer keeps to
    // the built-in presets so that only the bytes of the input are read.
    for (const TOptionLine& line : SplitTaskOptionText(text)) {
        const bool presetKey =
            line.key.size() >= 3 && line.key.compare(line.key.size() - 3, 3, "pre") == 0;
        if (presetKey && !line.value.empty() && !FindBuiltinPreset(line.value))
            return "skipped";
    }

    std::string result = "ok";
    try {
        TOptionState state;
        TRecordingOptionJob job(state);
        ApplyInputOptionText(state, job, text);
        job.inputs = 1;
    } catch (const FFmpegException& e) {
        result = e.what();
    }
    try {
        TOptionState state;
        TRecordingOptionJob job(state);
        job.inputs = 1;
        TOutputStreamDefaults record;
        record.videoCodec = "mpeg4";
        record.audioCodec = "mp2";
        record.frameSize = "320x240";
        TOutputOpenSteps steps;
        steps.openOutput = [&job] {
            ++job.outputs;
            return true;
        };
        ApplyOutputOptionText(state, job, text, record, steps);
    } catch (const FFmpegException& e) {
        result = e.what();
    }
    return result;
}

} // namespace kdfuzz
