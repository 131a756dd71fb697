/*
 * Turns library data into display strings: tag lookups with a default, and codec names for lists
 * and logs. The id and tag overload of CodecDescription does the work; the parameter and context
 * overloads pass their id and tag, or NONE and 0 when null.
 */
#include "probe_text_helpers.h"

#include "str_format.h"

namespace {

std::string Trimmed(const char* text) {
    // A null pointer trims to an empty string, which callers then treat as "no name".
    std::string s = text ? text : "";
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

} // namespace

std::string GetMetadataValue(const AVDictionary* tags, const std::string& key,
                             const std::string& defaultValue) {
    if (!tags)
        return defaultValue;
    const AVDictionaryEntry* entry = av_dict_get(tags, key.c_str(), nullptr, 0);
    // A tag whose value is null also yields the default.
    return entry && entry->value ? std::string(entry->value) : defaultValue;
}

std::string CodecDescription(AVCodecID id, uint32_t codecTag, bool encoder) {
    const AVCodec* codec = encoder ? avcodec_find_encoder(id) : avcodec_find_decoder(id);
    if (codec) {
        const std::string longName = Trimmed(codec->long_name);
        if (longName.empty())
            return codec->name;
        return StrFormat("%s(%s)", codec->name, longName.c_str());
    }
    if (id == AV_CODEC_ID_MPEG2TS)
        return "mpeg2ts";
    // The library still knows the name of many ids it has no codec for (attachments, data).
    if (id != AV_CODEC_ID_NONE) {
        if (const AVCodecDescriptor* descriptor = avcodec_descriptor_get(id)) {
            const std::string name = Trimmed(descriptor->name);
            if (!name.empty())
                return name;
        }
    }
    char tag[4];
    bool printable = true;
    for (int i = 0; i < 4; ++i) {
        // Bytes are taken from the lowest up, so the first character is the tag's least
        // significant byte; any byte outside 32..126 switches to the hex form.
        tag[i] = static_cast<char>((codecTag >> (8 * i)) & 0xFF);
        const unsigned char c = static_cast<unsigned char>(tag[i]);
        printable = printable && c >= 32 && c <= 126;
    }
    if (printable)
        return StrFormat("%c%c%c%c / 0x%04X", tag[0], tag[1], tag[2], tag[3], codecTag);
    return StrFormat("0x%04x", codecTag);
}

std::string CodecDescription(const AVCodecParameters* par, bool encoder) {
    return par ? CodecDescription(par->codec_id, par->codec_tag, encoder)
               : CodecDescription(AV_CODEC_ID_NONE, 0, encoder);
}

std::string CodecDescription(const AVCodecContext* context, bool encoder) {
    return context ? CodecDescription(context->codec_id, context->codec_tag, encoder)
                   : CodecDescription(AV_CODEC_ID_NONE, 0, encoder);
}
