// The 81 entries of the format catalogue, tab by tab in list order. Code = tab base + position.
// The catalogue tests check it against the preset table.

#include "format_catalog_data.h"

#include <array>

namespace {

// DAT tab, base 500: 27 entries with codes 500 to 526, and each picture index equals the entry's
// position, which matches the tab's PictureCount of 27. The fields follow TCatalogEntry in order:
// code, caption, picture, extension, output type, disc target, audio only. A device profile has an
// output type that differs from its extension, as with 508: extension ".mp4", output type
// ".ipod.mp4".
constexpr TCatalogEntry kDatEntries[] = {
    {500, "MP4视频格式", 0, ".mp4", ".mp4", "", false},
    {501, "AVI视频格式", 1, ".avi", ".avi", "", false},
    {502, "MP3音频格式", 2, ".mp3", ".mp3", "", true},
    {503, "电脑常用MPG视频格式", 3, ".mpg", ".mpg", "", false},
    {504, "VOB视频格式", 4, ".vob", ".vob", "", false},
    {505, "SWF动画视频格式", 5, ".swf", ".swf", "", false},
    {506, "FLV网络视频格式", 6, ".flv", ".flv", "", false},
    {507, "MPEG-2视频格式", 7, ".mpg", ".mpg", "", false},
    {508, "iPhone视频格式", 8, ".mp4", ".ipod.mp4", "", false},
    {509, "iPad视频格式", 9, ".mp4", ".psp.mp4", "", false},
    {510, "iPod视频格式", 10, ".mp4", ".ipod.mp4", "", false},
    {511, "PSP视频格式", 11, ".mp4", ".psp.mp4", "", false},
    {512, "AVI视频格式(XviD编码)", 12, ".avi", ".avi", "", false},
    {513, "AVI视频格式(DivX编码)", 13, ".avi", ".avi", "", false},
    {514, "WMV视频格式", 14, ".wmv", ".wmv", "", false},
    {515, "DVD光盘视频格式", 15, ".mpg", ".mpg", "dvd", false},
    {516, "SVCD光盘视频格式", 16, ".mpg", ".mpg", "svcd", false},
    {517, "VCD光盘视频格式", 17, ".mpg", ".mpg", "vcd", false},
    {518, "MPEG-4视频格式(H.264编码)", 18, ".mp4", ".mp4", "", false},
    {519, "MP4/MP5视频格式", 19, ".mp4", ".mp4", "", false},
    {520, "MKV视频格式", 20, ".mkv", ".mkv", "", false},
    {521, "ASF视频格式", 21, ".asf", ".asf", "", false},
    {522, "3GP手机视频格式", 22, ".3gp", ".3gp", "", false},
    {523, "移动设备视频格式", 23, ".mp4", ".mp4", "", false},
    {524, "MOV高清视频格式", 24, ".mov", ".mov", "", false},
    {525, "WMA音频格式", 25, ".wma", ".wma", "", true},
    {526, "WAVE/CD音频格式", 26, ".wav", ".wav", "", true},
};

// Device tab, base 100: 20 entries with codes 100 to 119 and pictures numbered by position; none
// is audio only and none has a disc target.
constexpr TCatalogEntry kDeviceEntries[] = {
    {100, "智能手机视频格式", 0, ".avi", ".avi", "", false},
    {101, "H.264编码手机视频格式", 1, ".avi", ".avi", "", false},
    {102, "安卓MP4手机视频格式", 2, ".mp4", ".mp4", "", false},
    {103, "手机AVI视频格式", 3, ".avi", ".avi", "", false},
    {104, "智能手机常用视频格式", 4, ".mp4", ".mp4", "", false},
    {105, "HD高清手机视频格式", 5, ".mp4", ".mp4", "", false},
    {106, "手机MOV视频格式", 6, ".mov", ".mov", "", false},
    {107, "手机MKV视频格式", 7, ".mkv", ".mkv", "", false},
    {108, "平板电脑H.264视频格式", 8, ".avi", ".avi", "", false},
    {109, "平板电脑MPEG-4视频格式", 9, ".mp4", ".mp4", "", false},
    {110, "平板AVI视频格式", 10, ".avi", ".avi", "", false},
    {111, "平板电脑常用MP4视频", 11, ".mp4", ".mp4", "", false},
    {112, "其他设备MP4视频格式", 12, ".mp4", ".mp4", "", false},
    {113, "高清电视H.264视频格式", 13, ".mp4", ".mp4", "", false},
    {114, "智能电视AVI视频格式", 14, ".avi", ".avi", "", false},
    {115, "4K高清智能电视视频格式", 15, ".avi", ".avi", "", false},
    {116, "智能电视MP4视频格式", 16, ".mp4", ".mp4", "", false},
    {117, "FHD全高清视频格式", 17, ".mkv", ".mkv", "", false},
    {118, "网络机顶盒MP4视频格式", 18, ".mp4", ".mp4", "", false},
    {119, "网络机顶盒AVI视频格式", 19, ".avi", ".avi", "", false},
};

// Computer tab, base 1: 24 entries with codes 1 to 24. Picture indexes do not follow positions
// here: code 10, at position 9, shows picture 12, and the last two entries take 37 and 36, all
// within the tab's PictureCount of 39.
constexpr TCatalogEntry kComputerEntries[] = {
    {1, "电脑上使用的AVI/MPEG视频", 0, ".avi", ".avi", "", false},
    {2, "MP4机上使用的AVI/MPEG视频", 1, ".avi", ".avi", "", false},
    {3, "支持MPEG4的DVD影碟机使用的AVI/MPEG视频", 2, ".avi", ".avi", "", false},
    {4, "Sony(索尼) PSP MP4视频", 3, ".mp4", ".psp.mp4", "", false},
    {5, "Sony(索尼) PS3 MP4视频", 4, ".mp4", ".psp.mp4", "", false},
    {6, "Apple(苹果) ipod video MP4视频", 5, ".mp4", ".ipod.mp4", "", false},
    {7, "Apple(苹果) iPod Touch/Classic/Nano MP4视频", 6, ".mp4", ".ipod.mp4", "", false},
    {8, "Apple(苹果) iPhone MP4视频", 7, ".mp4", ".ipod.mp4", "", false},
    {9, "Apple(苹果) TV MP4视频", 8, ".mp4", ".ipod.mp4", "", false},
    {10, "SONY(索尼)M70/U50系列普通MPEG4视频", 12, ".mp4", ".mp4", "", false},
    {11, "SONY(索尼)A800/M70/U50系列高清MPEG4视频", 13, ".mp4", ".mp4", "", false},
    {12, "电脑上使用的MP4视频", 14, ".mp4", ".mp4", "", false},
    {13, "SWF视频格式(Flash视频文件)", 15, ".swf", ".swf", "", false},
    {14, "FLV视频格式(视频网站专用的FLV文件)(如土豆网)", 16, ".flv", ".flv", "", false},
    {15, "RM/RMVB视频格式", 17, ".rm", ".rm", "", false},
    {16, "MKV网络视频格式", 18, ".mkv", ".mkv", "", false},
    {17, "MOV视频格式", 19, ".mov", ".mov", "", false},
    {18, "MPEG/MPG视频格式", 20, ".mpg", ".mpg", "", false},
    {19, "DVD影碟视频格式", 21, ".mpg", ".mpg", "dvd", false},
    {20, "SVCD影碟视频格式", 22, ".mpg", ".mpg", "svcd", false},
    {21, "VCD影碟视频格式", 23, ".mpg", ".mpg", "vcd", false},
    {22, "WMV微软视频格式", 24, ".wmv", ".wmv", "", false},
    {23, "ASF视频格式", 37, ".asf", ".asf", "", false},
    {24, "Motion Jpeg(MJpeg)视频格式", 36, ".avi", ".avi", "", false},
};

// Audio tab, base 200: 10 entries with codes 200 to 209, every one audio only. Its PictureCount of
// 15 is larger than its entry count, so CatalogPicture accepts indexes 10 to 14, which no entry
// here names.
constexpr TCatalogEntry kAudioEntries[] = {
    {200, "MP3音频格式", 0, ".mp3", ".mp3", "", true},
    {201, "WMA音频格式", 1, ".wma", ".wma", "", true},
    {202, "CD/WAV音频格式", 2, ".wav", ".wav", "", true},
    {203, "AAC音频格式", 3, ".m4a", ".m4a", "", true},
    {204, "AC3音频格式", 4, ".ac3", ".ac3", "", true},
    {205, "OGG音频格式", 5, ".ogg", ".ogg", "", true},
    {206, "MP2音频格式", 6, ".mp2", ".mp2", "", true},
    {207, "FLAC音频格式", 7, ".flac", ".flac", "", true},
    {208, "RM音频格式", 8, ".rm", ".rm", "", true},
    {209, "AMR（手机）音频格式", 9, ".amr", ".amr", "", true},
};

// The rows are in page order and must match kDatTab, kDeviceTab, kComputerTab and kAudioTab. Each
// row gives caption, base, picture count and entries, and each entry array converts to the span.
// The entry counts add up to 27 + 20 + 24 + 10 = 81, which is kCatalogEntryCount.
constexpr std::array<TCatalogTab, kCatalogTabCount> kTabs = {{
    {"DAT及常用视频格式", 500, 27, kDatEntries},
    {"智能设备常用视频格式", 100, 20, kDeviceEntries},
    {"更多电脑常用视频格式", 1, 39, kComputerEntries},
    {"更多音频格式", 200, 15, kAudioEntries},
}};

} // namespace

// The span views this static table, so the span and every entry it reaches stay valid for the
// whole run.
std::span<const TCatalogTab> CatalogTabs() {
    return kTabs;
}

// Scans all 81 entries in page order. The code ranges of the tabs do not overlap, so the first
// match is the only one. Code 210 falls past the audio tab's last entry and 499 before the DAT
// tab's first, and both give nullptr.
const TCatalogEntry* FindCatalogEntry(int code, int* tab) {
    for (std::size_t page = 0; page < kTabs.size(); ++page) {
        for (const TCatalogEntry& entry : kTabs[page].Entries) {
            if (entry.Code == code) {
                if (tab != nullptr) {
                    *tab = static_cast<int>(page);
                }
                // The pointer points into the static table, so a caller may keep it.
                return &entry;
            }
        }
    }
    return nullptr;
}
