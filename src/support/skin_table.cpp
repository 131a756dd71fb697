/*
 * Holds the fixed table of looks and answers the lookups around it. These are the menu subset in
 * menu order, exact-match search, each sheet's resource name, and reading and writing the stored
 * value.
 */
#include "skin_table.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

// Table order is the matching order; the third column is the place in the "皮肤" menu.
const std::vector<TSkinEntry> kSkins = {
    {"skin1", "Mac苹果皮肤", 10, false},
    {"skin2", "微软MSN皮肤", 1, true},
    {"skin3", "WMP10皮肤", 3, true},
    {"skin4", "WinXP标准皮肤", 4, false},
    {"skin5", "Protein样式皮肤", 5, false},
    {"skin6", "RealOne风格皮肤", 6, false},
    {"skin7", "深蓝色皮肤", 7, false},
    {"skin8", "蓝色玻璃皮肤", 8, false},
    {"skin9", "Vista风格皮肤", 9, false},
    {"skin10", "深绿色皮肤", 11, false},
    {"skin11", "桔红色皮肤", 12, false},
    {"skin12", "绿色玻璃皮肤", 13, false},
    {"skin13", "时尚蓝色blue皮肤", 14, false},
    {"skin14", "时尚的Cyan皮肤", 15, false},
    {"skin15", "运动黑色皮肤", 16, false},
    {"skin16", "XP绿色皮肤", 17, false},
    {"skin17", "", 0, false},
    {"skin18", "冬天的色彩皮肤", 2, false},
};

} // namespace

const std::vector<TSkinEntry>& SkinTable() {
    return kSkins;
}

std::vector<TSkinEntry> SkinMenuItems() {
    std::vector<TSkinEntry> items;
    // Entries with position 0 are dropped; only skin17 has 0, which leaves 17 items.
    std::copy_if(kSkins.begin(), kSkins.end(), std::back_inserter(items),
                 [](const TSkinEntry& e) { return e.MenuPosition > 0; });
    // Sorting by position puts skin2 (1) first, skin18 (2) second, and skin1 (10) between skin9
    // and skin10.
    std::sort(items.begin(), items.end(), [](const TSkinEntry& a, const TSkinEntry& b) {
        return a.MenuPosition < b.MenuPosition;
    });
    return items;
}

std::optional<TSkinEntry> FindSkin(const std::string& value) {
    for (const TSkinEntry& e : kSkins)
        if (value == e.Value)
            return e;
    return std::nullopt;
}

std::string SkinSheetResource(const std::string& value) {
    return ":/skins/" + value + ".qss";
}

std::string ReadSkinValue(const TIniFile& ini) {
    // The default "Error" matches no entry in FindSkin, so a missing setting applies no look.
    return ini.ReadString("skin", "SetSkin", "Error");
}

bool WriteSkinValue(TIniFile& ini, const std::string& value, std::string* error) {
    // The settings folder may not exist yet on a first start.
    const std::filesystem::path folder = std::filesystem::path(ini.Path()).parent_path();
    std::error_code ec;
    // The error from create_directories is ignored; a folder that cannot be made shows up as a
    // failed WriteString.
    if (!folder.empty())
        std::filesystem::create_directories(folder, ec);
    return ini.WriteString("skin", "SetSkin", value, error);
}
