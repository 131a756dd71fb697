#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

// The ten drop-down lists of the option window, in the order the preset fill fills them.
enum TOptionColumn {
    ocVideoEncoders,
    ocVideoBitrates,
    ocFrameSizes,
    ocFrameRates,
    ocAudioEncoders,
    ocAudioBitrates,
    ocSampleRates,
    ocScaleModes,
    ocVolumes,
    ocChannels,
};

constexpr int kOptionColumnCount = 10;

// The column's name as the preset table and the command line know it ("VideoEncoders").
std::string_view OptionColumnName(TOptionColumn column);

// The label of the column's list in the option window ("视频编码器：").
std::string_view OptionColumnLabel(TOptionColumn column);

// The column with this name; the comparison ignores ASCII case so that a command line may type
// "videoencoders". Empty for an unknown name.
std::optional<TOptionColumn> OptionColumnByName(std::string_view name);

// Every column in filling order.
const std::array<TOptionColumn, kOptionColumnCount>& AllOptionColumns();
