#pragma once

#include <optional>
#include <span>
#include <string_view>

// The three tables that turn a selected item text into option values. Items are matched whole;
// a text in none of the tables writes nothing.

enum class TMappingKind {
    mkSet,        // write the codec name (and the extras of the row)
    mkEmpty,      // empty the codec: the container's default codec is used
    mkNotWritten, // leave the field as it is
    mkDisc,       // a disc encoder: target and norm, and the disc standard fixes the rest
};

struct TVideoEncoderMapping {
    std::string_view Item;
    TMappingKind Kind;
    std::string_view Codec;  // mkSet
    std::string_view Tag;    // "DX50", "XVID" or empty
    std::string_view Format; // forced container ("asf") or empty
    std::string_view Target; // mkDisc: "dvd", "svcd", "vcd"
    std::string_view Norm;   // mkDisc: "PAL", "NTSC"
};

struct TAudioEncoderMapping {
    std::string_view Item;
    TMappingKind Kind;
    std::string_view Codec; // mkSet
};

struct TVolumeMapping {
    std::string_view Item;
    std::string_view Volume; // 256 x the factor the item names, rounded
};

std::span<const TVideoEncoderMapping> VideoEncoderMappings();
std::span<const TAudioEncoderMapping> AudioEncoderMappings();
std::span<const TVolumeMapping> VolumeMappings();

const TVideoEncoderMapping* FindVideoEncoderMapping(std::string_view item);
const TAudioEncoderMapping* FindAudioEncoderMapping(std::string_view item);
std::optional<std::string_view> VolumeForItem(std::string_view item);
