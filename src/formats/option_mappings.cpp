/*
 * Holds the three tables that turn an option window item text into values. Each table is exposed
 * as a span and through a lookup that returns the first row whose Item equals the text exactly.
 * The lookup gives null or empty when no row matches. The rows live in static storage, so the
 * returned pointers and views stay valid for the whole run.
 */
#include "option_mappings.h"

#include <array>

namespace {

using enum TMappingKind;

// Matching is on the whole text, so "MPEG4视频压缩器" and "MPEG4 视频压缩器" are separate rows; both give
// mpeg4. mkDisc rows fill only Target and Norm. mkEmpty and mkNotWritten rows carry no values.
constexpr std::array<TVideoEncoderMapping, 26> kVideoEncoders = {{
    {"Divx 5 视频压缩器", mkSet, "mpeg4", "DX50", "", "", ""},
    {"Divx 视频压缩器", mkSet, "msmpeg4", "", "", "", ""},
    {"XviD 视频压缩器1", mkSet, "mpeg4", "XVID", "", "", ""},
    {"XviD 视频压缩器2", mkSet, "libxvid", "", "", "", ""},
    {"MPEG4视频压缩器", mkSet, "mpeg4", "", "", "", ""},
    {"MPEG4 视频压缩器", mkSet, "mpeg4", "", "", "", ""},
    {"H264/AVC高清视频压缩器", mkSet, "libx264", "", "", "", ""},
    {"H263高清视频压缩器", mkSet, "h263", "", "", "", ""},
    {"Mjpeg 视频压缩器", mkSet, "mjpeg", "", "", "", ""},
    {"RM视频压缩器1", mkSet, "rv10", "", "", "", ""},
    {"RM视频压缩器2", mkSet, "rv20", "", "", "", ""},
    {"WMV视频压缩器", mkSet, "wmv2", "", "", "", ""},
    {"MPEG视频压缩器", mkSet, "mpeg1video", "", "", "", ""},
    {"ASF视频压缩器", mkSet, "msmpeg4", "", "asf", "", ""},
    {"FLASH格式视频压缩器", mkEmpty, "", "", "", "", ""},
    {"FLV格式视频压缩器", mkEmpty, "", "", "", "", ""},
    {"QuickTime视频压缩器", mkEmpty, "", "", "", "", ""},
    {"该格式无视频", mkEmpty, "", "", "", "", ""},
    {"无", mkEmpty, "", "", "", "", ""},
    {"VOB视频压缩器", mkNotWritten, "", "", "", "", ""},
    {"PAL_DVD视频压缩器", mkDisc, "", "", "", "dvd", "PAL"},
    {"NTSC_DVD视频压缩器", mkDisc, "", "", "", "dvd", "NTSC"},
    {"PAL_SVCD视频压缩器", mkDisc, "", "", "", "svcd", "PAL"},
    {"NTSC_SVCD视频压缩器", mkDisc, "", "", "", "svcd", "NTSC"},
    {"PAL_VCD视频压缩器", mkDisc, "", "", "", "vcd", "PAL"},
    {"NTSC_VCD视频压缩器", mkDisc, "", "", "", "vcd", "NTSC"},
}};

// "AUTO" is an ordinary mkSet codec string here. The "VOB音频编码器" row is mkNotWritten, so the audio
// codec keeps its value.
constexpr std::array<TAudioEncoderMapping, 17> kAudioEncoders = {{
    {"MP3音频编码器", mkSet, "libmp3lame"},
    {"Flac音频编码器", mkSet, "flac"},
    {"AAC音频编码器", mkSet, "libfaac"},
    {"AC3音频编码器", mkSet, "ac3"},
    {"自动音频编码器", mkSet, "AUTO"},
    {"WMV音频编码器", mkSet, "wmav2"},
    {"WMA音频编码器", mkSet, "wmav2"},
    {"ASF音频编码器1", mkSet, "wmav2"},
    {"ASF音频编码器2", mkSet, "wmav1"},
    {"OGG音频编码器", mkSet, "libvorbis"},
    {"AMR音频编码器", mkSet, "libopencore_amrnb"},
    {"AWB音频编码器", mkSet, "libopencore_amrnb"},
    {"WAVE音频编码器", mkEmpty, ""},
    {"RM音频编码器", mkEmpty, ""},
    {"MP2音频编码器", mkEmpty, ""},
    {"无", mkEmpty, ""},
    {"VOB音频编码器", mkNotWritten, ""},
}};

// Each Volume is 256 times the factor the item names, rounded. For example, "音量降低50%" gives 128,
// "音量降低90%" gives 256×0.1=25.6, which rounds to 26, and "音量增加1.5倍" gives 256×2.5=640.
constexpr std::array<TVolumeMapping, 28> kVolumes = {{
    {"无声音", "0"},          {"音量降低90%", "26"},   {"音量降低80%", "51"},
    {"音量降低70%", "77"},    {"音量降低60%", "102"},  {"音量降低50%", "128"},
    {"音量降低40%", "154"},   {"音量降低30%", "179"},  {"音量降低20%", "205"},
    {"音量降低10%", "230"},   {"音量保持不变", "256"}, {"音量增加10%", "282"},
    {"音量增加20%", "307"},   {"音量增加30%", "333"},  {"音量增加40%", "358"},
    {"音量增加50%", "384"},   {"音量增加60%", "410"},  {"音量增加70%", "435"},
    {"音量增加80%", "461"},   {"音量增加90%", "486"},  {"音量增加1倍", "512"},
    {"音量增加1.5倍", "640"}, {"音量增加2倍", "768"},  {"音量增加3倍", "1024"},
    {"音量增加4倍", "1280"},  {"音量增加5倍", "1536"}, {"音量增加6倍", "1792"},
    {"音量增加7倍", "2048"},
}};

} // namespace

std::span<const TVideoEncoderMapping> VideoEncoderMappings() {
    return kVideoEncoders;
}
std::span<const TAudioEncoderMapping> AudioEncoderMappings() {
    return kAudioEncoders;
}
std::span<const TVolumeMapping> VolumeMappings() {
    return kVolumes;
}

// First match wins; the returned pointer points into the static table.
const TVideoEncoderMapping* FindVideoEncoderMapping(std::string_view item) {
    for (const TVideoEncoderMapping& mapping : kVideoEncoders) {
        if (mapping.Item == item) {
            return &mapping;
        }
    }
    return nullptr;
}

const TAudioEncoderMapping* FindAudioEncoderMapping(std::string_view item) {
    for (const TAudioEncoderMapping& mapping : kAudioEncoders) {
        if (mapping.Item == item) {
            return &mapping;
        }
    }
    return nullptr;
}

// The returned view points into the static table.
std::optional<std::string_view> VolumeForItem(std::string_view item) {
    for (const TVolumeMapping& mapping : kVolumes) {
        if (mapping.Item == item) {
            return mapping.Volume;
        }
    }
    return std::nullopt;
}
