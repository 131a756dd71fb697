#pragma once

// The program's looks: the values stored under "skin"/"SetSkin" of "system.ini", the style
// sheet each one selects, and the captions and order of the "皮肤" menu.

#include "ini_file.h"

#include <optional>
#include <string>
#include <vector>

struct TSkinEntry {
    const char* Value;       // "skin1" ... "skin18", the stored setting
    const char* MenuCaption; // empty for the look that no menu item offers ("skin17")
    int MenuPosition;        // 1-based place in the "皮肤" menu; 0 when not in the menu
    // The looks that were skin files also ask the application to come back from the minimised
    // state after they are applied ("skin2", "skin3").
    bool RestoresApplication;
};

// Every value in its table order (the order in which a stored value is matched).
const std::vector<TSkinEntry>& SkinTable();
// The menu items in menu order (17 of them).
std::vector<TSkinEntry> SkinMenuItems();
// The entry of a stored value, compared exactly; none for "other", "Error" or any other text.
std::optional<TSkinEntry> FindSkin(const std::string& value);

// Resource name of the style sheet of a value: ":/skins/<value>.qss".
std::string SkinSheetResource(const std::string& value);

// The stored value, "Error" when the file, section or key is missing. Never writes.
std::string ReadSkinValue(const TIniFile& ini);
// Stores `value` under "skin"/"SetSkin"; false (with the reason in `error`) when it cannot.
bool WriteSkinValue(TIniFile& ini, const std::string& value, std::string* error = nullptr);
