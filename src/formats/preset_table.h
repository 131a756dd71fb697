#pragma once

#include "option_column.h"
#include "preset_lists.h"

#include <array>
#include <span>
#include <string_view>

// A column of a preset row: which item list fills the window's list, and which item is
// selected when the window opens (0-based).
struct TPresetCell {
    TPresetListId List;
    int Selected;
};

// What a format code offers: the output file's extension, the output type handed to the main
// window (".psp.mp4"/".ipod.mp4" for device profiles whose files still end in ".mp4"), the disc
// target and forced container when there is one, whether the format is audio only, and the ten
// lists with their first selections, indexed by TOptionColumn.
struct TFormatPreset {
    int FirstCode;
    int LastCode;
    std::string_view FileExt;
    std::string_view OutputType;
    std::string_view DiscTarget; // "dvd", "svcd", "vcd" or empty
    std::string_view Container;  // "mov" or empty
    bool AudioOnly;
    std::array<TPresetCell, kOptionColumnCount> Cells;

    bool HasCode(int code) const { return code >= FirstCode && code <= LastCode; }
};

constexpr int kPresetRowCount = 77;

std::span<const TFormatPreset> PresetTable();

// The row serving `code`, or nullptr when no row does (for instance the "base - 1" code of an
// empty catalogue selection).
const TFormatPreset* FindPreset(int code);
