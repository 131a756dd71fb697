#pragma once

#include "option_column.h"

#include <cstdint>
#include <span>
#include <string_view>

// Names of the shared item lists, in table order: the list's column prefix and its number.
enum class TPresetListId : std::uint8_t {
    VE1,
    VE2,
    VE3,
    VE4,
    VE5,
    VE6,
    VE7,
    VE8,
    VE9,
    VE10,
    VE11,
    VE12,
    VE13,
    VE14,
    VE15,
    VE16,
    VE17,
    VE18,
    VE19,
    VE20,
    VE21,
    VE22,
    VB1,
    VB2,
    VB3,
    VB4,
    VB5,
    VB6,
    VB7,
    VB8,
    VB9,
    VB10,
    VB11,
    VB12,
    VB13,
    VB14,
    VB15,
    VB16,
    VB17,
    VS1,
    VS2,
    VS3,
    VS4,
    VS5,
    VS6,
    VS7,
    VS8,
    VS9,
    VS10,
    VS11,
    VS12,
    VS13,
    VR1,
    VR2,
    VR3,
    VR4,
    VR5,
    VR6,
    VR7,
    VR8,
    AE1,
    AE2,
    AE3,
    AE4,
    AE5,
    AE6,
    AE7,
    AE8,
    AE9,
    AE10,
    AE11,
    AE12,
    AE13,
    AE14,
    AE15,
    AE16,
    AE17,
    AE18,
    AE19,
    AB1,
    AB2,
    AB3,
    AB4,
    AB5,
    AB6,
    AR1,
    AR2,
    AR3,
    AR4,
    AR5,
    AR6,
    AR7,
    AR8,
    AR9,
    SM1,
    SM2,
    VOL,
    CH1,
    CH2,
};

constexpr int kPresetItemListCount = 99;

// One item list: its name, the option window list it fills, and its item texts in order.
struct TPresetItemList {
    TPresetListId Id;
    std::string_view Label;
    TOptionColumn Column;
    std::span<const std::string_view> Items;
};

// All item lists, in the order of TPresetListId.
std::span<const TPresetItemList> PresetItemLists();

const TPresetItemList& PresetItemList(TPresetListId id);
