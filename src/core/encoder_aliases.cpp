/*
 * Resolves an encoder name to one of three outcomes: a libavcodec encoder, a libavcodec encoder
 * with a container tag, or the id of an external encoder. FindEncoderChoice looks at the alias
 * table only when libavcodec lacks the name. HasExternalEncoder, DescribeExternalEncoder and
 * MakeExternalEncoder then handle that external id.
 */
#include "encoder_aliases.h"

#include "amr_nb_encoder.h"
#include "codec_lookup.h"
#include "ffmpeg_exception.h"
#include "str_format.h"

#include <cstring>

namespace {

// A null target marks an external encoder, identified only by externalId.
struct TAlias {
    const char* name;
    AVMediaType kind;
    const char* target; // libavcodec's encoder, or null for an external one
    const char* tag;    // four characters, or null
    AVCodecID externalId;
};

const TAlias kAliases[] = {
    {"libfaac", AVMEDIA_TYPE_AUDIO, "aac", nullptr, AV_CODEC_ID_NONE},
    {"libxvid", AVMEDIA_TYPE_VIDEO, "mpeg4", "xvid", AV_CODEC_ID_NONE},
    {"libopencore_amrnb", AVMEDIA_TYPE_AUDIO, nullptr, nullptr, AV_CODEC_ID_AMR_NB},
};

// Packs four characters with the first in the lowest byte; the argument must have at least four
// readable bytes.
uint32_t Tag(const char* four) {
    const auto* b = reinterpret_cast<const unsigned char*>(four);
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

} // namespace

TEncoderChoice FindEncoderChoice(const std::string& name, AVMediaType kind, int strict) {
    TEncoderChoice choice;
    if (avcodec_find_encoder_by_name(name.c_str()) == nullptr) {
        for (const TAlias& alias : kAliases) {
            if (name != alias.name)
                continue;
            // A matching alias of the wrong media kind throws rather than falling through to the
            // plain lookup.
            if (alias.kind != kind)
                throw FFmpegException(StrFormat("Invalid %s type '%s'", "encoder", name.c_str()));
            if (alias.target == nullptr) {
                choice.externalId = alias.externalId;
                return choice;
            }
            choice.codec = FindCodecByName(alias.target, kind, true, strict);
            if (alias.tag)
                choice.codecTag = Tag(alias.tag);
            return choice;
        }
    }
    // Reached when the library knows the name or no alias matches; FindCodecByName then reports an
    // unknown name.
    choice.codec = FindCodecByName(name, kind, true, strict);
    return choice;
}

bool HasExternalEncoder(AVCodecID id) {
    // True only for AMR-NB, and only while the library has no encoder of its own.
    return id == AV_CODEC_ID_AMR_NB && avcodec_find_encoder(id) == nullptr;
}

void DescribeExternalEncoder(AVCodecID id, AVCodecContext* ctx) {
    if (id == AV_CODEC_ID_AMR_NB)
        TAmrNbEncoder::Describe(ctx);
}

std::unique_ptr<IExternalEncoder> MakeExternalEncoder(AVCodecID id, const AVCodecContext* ctx) {
    if (id == AV_CODEC_ID_AMR_NB) {
        auto amr = std::make_unique<TAmrNbEncoder>(ctx->bit_rate);
        // When the encoder reports not Ok, it is dropped and null is returned, as for an id with
        // no external encoder.
        if (amr->Ok())
            return amr;
    }
    return nullptr;
}
