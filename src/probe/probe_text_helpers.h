#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
}

#include <cstdint>
#include <string>

// Text helpers shared by the probe, the engine and the player. For a library error code use
// LibraryErrorText of error_text.h.

// The value of `key` in `tags` (case-insensitive, exact key), or `defaultValue` when the set is
// null or has no such tag.
std::string GetMetadataValue(const AVDictionary* tags, const std::string& key,
                             const std::string& defaultValue = "");

// What a codec is called in lists and logs. The codec found by id (an encoder when `encoder`,
// else a decoder): "name(long name)", or just "name" when it has no long name. Not found, in
// this order: "mpeg2ts" for the transport-stream pseudo-codec; the library's name for the id
// when it knows one; the codec tag as four characters plus " / 0x%04X" when all four are
// printable; else "0x%04x" of the tag.
std::string CodecDescription(AVCodecID id, uint32_t codecTag, bool encoder);
std::string CodecDescription(const AVCodecParameters* par, bool encoder);
std::string CodecDescription(const AVCodecContext* context, bool encoder);
