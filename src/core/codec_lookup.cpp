/*
 * Resolves a codec name to an encoder or decoder of the wanted media kind, throwing
 * FFmpegException for an unknown name, a codec of another kind, or an experimental codec that the
 * strictness level refuses.
 */
#include "codec_lookup.h"

#include "ffmpeg_exception.h"
#include "str_format.h"

const AVCodec* FindCodecByName(const std::string& name, AVMediaType kind, bool encoder,
                               int strict) {
    const char* what = encoder ? "encoder" : "decoder";
    const AVCodec* codec = encoder ? avcodec_find_encoder_by_name(name.c_str())
                                   : avcodec_find_decoder_by_name(name.c_str());
    if (codec == nullptr)
        throw FFmpegException(StrFormat("Unknown %s '%s'", what, name.c_str()));
    if (codec->type != kind)
        throw FFmpegException(StrFormat("Invalid %s type '%s'", what, name.c_str()));
    // With the default FF_COMPLIANCE_NORMAL (0), which is above FF_COMPLIANCE_EXPERIMENTAL (-2),
    // an experimental codec is refused; only strict at -2 or lower lets it through.
    if ((codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL) && strict > FF_COMPLIANCE_EXPERIMENTAL) {
        std::string msg = StrFormat("%s '%s' is experimental and might produce bad results.\r\n"
                                    "Add '-strict experimental' if you want to use it.",
                                    what, codec->name);
        // The id lookup prefers a codec that is not experimental.
        const AVCodec* other =
            encoder ? avcodec_find_encoder(codec->id) : avcodec_find_decoder(codec->id);
        // The suggestion is added only when the id lookup yields a codec without the experimental
        // flag; otherwise the notice stands alone.
        if (other != nullptr && !(other->capabilities & AV_CODEC_CAP_EXPERIMENTAL))
            msg += StrFormat("\r\nOr use the non experimental %s '%s'.", what, other->name);
        throw FFmpegException(msg);
    }
    return codec;
}
