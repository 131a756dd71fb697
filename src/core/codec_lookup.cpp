#include "codec_lookup.h"

#include "ffmpeg_exception.h"
#include "str_format.h"

const AVCodec* FindCodecByName(const std::string& name, AVMediaType kind, bool encoder) {
    const char* what = encoder ? "encoder" : "decoder";
    const AVCodec* codec = encoder ? avcodec_find_encoder_by_name(name.c_str())
                                   : avcodec_find_decoder_by_name(name.c_str());
    if (codec == nullptr)
        throw FFmpegException(StrFormat("Unknown %s '%s'", what, name.c_str()));
    if (codec->type != kind)
        throw FFmpegException(StrFormat("Invalid %s type '%s'", what, name.c_str()));
    return codec;
}
