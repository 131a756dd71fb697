#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <string>

// Finds an encoder or decoder by name for a media kind. Failures throw FFmpegException with
// "Unknown %s '%s'" (no codec of that name), "Invalid %s type '%s'" (a codec of another kind) or,
// for a codec marked experimental while `strict` (the "strict" option of that kind) is above the
// experimental level, the experimental notice (naming the non-experimental codec of the same id
// when the library has one); %s being "encoder" or "decoder" and the name.
const AVCodec* FindCodecByName(const std::string& name, AVMediaType kind, bool encoder,
                               int strict = FF_COMPLIANCE_NORMAL);
