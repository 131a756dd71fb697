/*
 * Maps each TOptionColumn to the name known to the preset table and the command line, and to its
 * window label. Both come from kColumns, indexed by the enum value. It also finds a column by
 * name, ignoring ASCII case.
 */
#include "option_column.h"

#include <cstddef>

namespace {

struct TColumnNames {
    std::string_view Name;
    std::string_view Label;
};

// The rows must follow the enum order, because the two accessors below index this array by the
// enum value.
constexpr std::array<TColumnNames, kOptionColumnCount> kColumns = {{
    {"VideoEncoders", "视频编码器："},
    {"VideoBitrates", "视频比特率："},
    {"FrameSizes", "视频分辨率："},
    {"FrameRates", "视频帧率："},
    {"AudioEncoders", "音频编码器："},
    {"AudioBitrates", "音频比特率："},
    {"SampleRates", "音频采样率："},
    {"ScaleModes", "视频缩放模式："},
    {"Volumes", "音量调节："},
    {"Channels", "声道设置："},
}};

// Only A to Z are folded; every other byte, including the UTF-8 bytes of Chinese text, compares
// exactly.
char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string_view OptionColumnName(TOptionColumn column) {
    return kColumns[static_cast<std::size_t>(column)].Name;
}

std::string_view OptionColumnLabel(TOptionColumn column) {
    return kColumns[static_cast<std::size_t>(column)].Label;
}

// Scans in filling order and returns the first match; for example, "videoencoders" gives
// ocVideoEncoders.
std::optional<TOptionColumn> OptionColumnByName(std::string_view name) {
    for (TOptionColumn column : AllOptionColumns()) {
        if (EqualsIgnoringAsciiCase(OptionColumnName(column), name)) {
            return column;
        }
    }
    return std::nullopt;
}

const std::array<TOptionColumn, kOptionColumnCount>& AllOptionColumns() {
    static constexpr std::array<TOptionColumn, kOptionColumnCount> columns = {
        ocVideoEncoders, ocVideoBitrates, ocFrameSizes, ocFrameRates, ocAudioEncoders,
        ocAudioBitrates, ocSampleRates,   ocScaleModes, ocVolumes,    ocChannels,
    };
    return columns;
}
