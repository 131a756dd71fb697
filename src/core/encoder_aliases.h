#pragma once

// Encoder names that the format catalogue and older option texts use but the installed libavcodec
// may not have. A name the library knows is always taken as it is; only an absent name is looked
// up here and mapped to its current equivalent.
//
//   "libfaac"           -> "aac"
//   "libxvid"           -> "mpeg4", written with the "xvid" tag where the muxer accepts it
//   "libopencore_amrnb" -> AMR-NB through libopencore-amrnb (an external encoder)
//
// A name with no equivalent fails as any unknown encoder: "Unknown encoder '%s'".

#include "external_encoder.h"

#include <cstdint>
#include <memory>
#include <string>

// What an encoder name stands for.
struct TEncoderChoice {
    const AVCodec* codec = nullptr;          // libavcodec's encoder; null for an external one
    uint32_t codecTag = 0;                   // the tag the alias asks for, 0 when none
    AVCodecID externalId = AV_CODEC_ID_NONE; // the codec an external encoder makes
};

// Looks an encoder name up for a media kind: libavcodec's encoder of that name (with the checks
// of FindCodecByName), else the alias. Throws FFmpegException with the lookup messages.
TEncoderChoice FindEncoderChoice(const std::string& name, AVMediaType kind, int strict);

// True when the library has no encoder for `id` but an external encoder makes it.
bool HasExternalEncoder(AVCodecID id);

// Describes an external encoder's stream on `ctx` (format, rate, layout, frame size, time base).
void DescribeExternalEncoder(AVCodecID id, AVCodecContext* ctx);

// Makes the external encoder for `id` from the stream's settings; null when none can be made.
std::unique_ptr<IExternalEncoder> MakeExternalEncoder(AVCodecID id, const AVCodecContext* ctx);
