#pragma once

#include <cstdint>
#include <string>

// The output settings of the file (or batch of files) being added: written by the option
// window when the user confirms, copied into the new slot's output record by the add
// operation, reset before every add. Texts are the option window's own values; an empty text
// means "not set" and the engine decides.
struct TPendingOutputSettings {
    std::string PendingOutputFile;   // output folder + "/" + source name with the target extension
    std::string PendingOutputExt;    // target extension with its dot, or ".psp.mp4"/".ipod.mp4"
    std::string PendingChannels;     // "1", "2"
    std::string PendingSampleRate;   // decimal Hz or "AUTO"
    std::string PendingFrameSize;    // "320*240", possibly followed by a note
    std::string PendingFrameRate;    // "25.00"
    std::string PendingNorm;         // "PAL", "NTSC" or empty
    std::string PendingVideoFilters; // "hflip,vflip,negate" or a part of it
    std::string PendingVolume = "256"; // engine volume scale; "256" is unchanged
    std::string PendingAspect;         // "4:3", "16:9" or empty
    std::string PendingVideoCodec;     // encoder name, empty for the container's default
    std::string PendingAudioCodec;     // encoder name, "AUTO", or empty for the container's default
    std::string PendingFormat;         // forced container ("mov", "asf") or empty
    std::string PendingTarget;         // "vcd", "svcd", "dvd" or empty
    std::string PendingVideoTag;       // "DX50", "XVID" or empty
    int PendingVideoBitrate = -1;      // bit/s; -1 not set, -1000 automatic
    int PendingAudioBitrate = -1;      // bit/s; -1 not set, -1000 and -2000 automatic
    bool PendingAudioOnly = false;     // audio target: video disabled
    std::int64_t PendingTrimStart = -1;  // ms
    std::int64_t PendingTrimLength = -1; // ms
    std::string TrimMode;                // "Select" or "NoSelect"; survives the reset

    // Every field back to its reset value except TrimMode.
    void Reset() {
        const std::string trimMode = TrimMode;
        *this = TPendingOutputSettings{};
        TrimMode = trimMode;
    }

    bool operator==(const TPendingOutputSettings&) const = default;
};

// Values of the automatic markers and of TrimMode.
constexpr int kAutomaticBitrate = -1000;
inline constexpr const char* kTrimSelect = "Select";
inline constexpr const char* kTrimNoSelect = "NoSelect";
