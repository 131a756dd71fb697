#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <string>

// Finds an encoder or decoder by name for a media kind. Failures throw FFmpegException with
// "Unknown %s '%s'" (no codec of that name) or "Invalid %s type '%s'" (a codec of another kind),
// %s being "encoder" or "decoder" and the name.
const AVCodec* FindCodecByName(const std::string& name, AVMediaType kind, bool encoder);
