#pragma once

#include <span>
#include <string_view>

// One entry of the format catalogue. `OutputType` equals `FileExt` except for the device
// profiles (".psp.mp4", ".ipod.mp4"); `DiscTarget` is "dvd", "svcd", "vcd" or empty.
struct TCatalogEntry {
    int Code;
    std::string_view Caption;
    int Picture; // index into the tab's picture list
    std::string_view FileExt;
    std::string_view OutputType;
    std::string_view DiscTarget;
    bool AudioOnly;
};

// One tab of the catalogue: its caption, the base of its codes (code = base + position), the
// size of its picture list and its entries in list order.
struct TCatalogTab {
    std::string_view Caption;
    int Base;
    int PictureCount;
    std::span<const TCatalogEntry> Entries;
};

constexpr int kCatalogTabCount = 4;
constexpr int kCatalogEntryCount = 81;

// The tabs in page order: "DAT及常用视频格式" (500), "智能设备常用视频格式" (100),
// "更多电脑常用视频格式" (1), "更多音频格式" (200).
std::span<const TCatalogTab> CatalogTabs();

// Page indexes of the tabs.
constexpr int kDatTab = 0;
constexpr int kDeviceTab = 1;
constexpr int kComputerTab = 2;
constexpr int kAudioTab = 3;

// The entry with this code and the page of its tab, or nullptr (210 and the "base - 1" codes
// have no entry).
const TCatalogEntry* FindCatalogEntry(int code, int* tab = nullptr);
