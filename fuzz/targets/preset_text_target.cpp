/*
 * Runs the preset parser on the bytes as a preset named "fuzz", against a fresh option state and a
 * recording job with one input. An option exception becomes the returned text.
 */
#include "fuzz_targets.h"

#include "ffmpeg_exception.h"
#include "presets.h"
#include "recording_option_job.h"

namespace kdfuzz {

std::string PresetText(const uint8_t* data, size_t size) {
    Initialize();
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        TOptionState state;
        TRecordingOptionJob job(state);
        job.inputs = 1;
        ApplyPresetText(state, job, "fuzz", text);
    } catch (const FFmpegException& e) {
        return e.what();
    }
    return "ok";
}

} // namespace kdfuzz
