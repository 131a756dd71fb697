/*
 * Checks the static preset data behind the option window. There are 99 item lists, each labelled
 * with a column prefix and a number, and 77 preset rows. Each row covers a consecutive code range
 * and names, for every option column, a list and the index selected in it. Rows also carry the
 * file extension, output type, disc target, container and audio flag. Lists are fetched by enum
 * through PresetItemList and rows by code through FindPreset, and the rows must cover exactly the
 * catalogue's codes plus 210.
 */
#include "format_catalog_data.h"
#include "preset_lists.h"
#include "preset_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(PresetLists, NinetyNineListsWithTheirLengthsAndColumns) {
    struct Expected {
        const char* label;
        std::size_t length;
    };
    const Expected expected[] = {
        {"VE1", 7},   {"VE2", 5},   {"VE3", 5},   {"VE4", 5},   {"VE5", 1},  {"VE6", 1},
        {"VE7", 2},   {"VE8", 1},   {"VE9", 1},   {"VE10", 2},  {"VE11", 2}, {"VE12", 2},
        {"VE13", 1},  {"VE14", 1},  {"VE15", 1},  {"VE16", 6},  {"VE17", 6}, {"VE18", 5},
        {"VE19", 7},  {"VE20", 1},  {"VE21", 1},  {"VE22", 5},  {"VB1", 8},  {"VB2", 5},
        {"VB3", 12},  {"VB4", 9},   {"VB5", 11},  {"VB6", 15},  {"VB7", 11}, {"VB8", 13},
        {"VB9", 10},  {"VB10", 10}, {"VB11", 14}, {"VB12", 13}, {"VB13", 1}, {"VB14", 9},
        {"VB15", 11}, {"VB16", 7},  {"VB17", 15}, {"VS1", 16},  {"VS2", 4},  {"VS3", 7},
        {"VS4", 7},   {"VS5", 25},  {"VS6", 13},  {"VS7", 16},  {"VS8", 11}, {"VS9", 1},
        {"VS10", 17}, {"VS11", 25}, {"VS12", 5},  {"VS13", 11}, {"VR1", 12}, {"VR2", 3},
        {"VR3", 7},   {"VR4", 9},   {"VR5", 11},  {"VR6", 1},   {"VR7", 5},  {"VR8", 7},
        {"AE1", 4},   {"AE2", 1},   {"AE3", 1},   {"AE4", 4},   {"AE5", 5},  {"AE6", 1},
        {"AE7", 2},   {"AE8", 1},   {"AE9", 2},   {"AE10", 1},  {"AE11", 1}, {"AE12", 1},
        {"AE13", 1},  {"AE14", 1},  {"AE15", 1},  {"AE16", 1},  {"AE17", 1}, {"AE18", 1},
        {"AE19", 5},  {"AB1", 17},  {"AB2", 3},   {"AB3", 9},   {"AB4", 1},  {"AB5", 8},
        {"AB6", 6},   {"AR1", 6},   {"AR2", 1},   {"AR3", 4},   {"AR4", 2},  {"AR5", 3},
        {"AR6", 1},   {"AR7", 4},   {"AR8", 5},   {"AR9", 1},   {"SM1", 2},  {"SM2", 1},
        {"VOL", 28},  {"CH1", 2},   {"CH2", 1},
    };
    const auto lists = PresetItemLists();
    ASSERT_EQ(lists.size(), 99u);
    ASSERT_EQ(std::size(expected), 99u);
    // Lists are stored in enum order, so each list's Id equals its position.
    for (std::size_t i = 0; i < lists.size(); ++i) {
        SCOPED_TRACE(expected[i].label);
        EXPECT_EQ(lists[i].Label, expected[i].label);
        EXPECT_EQ(lists[i].Items.size(), expected[i].length);
        EXPECT_EQ(static_cast<std::size_t>(lists[i].Id), i);
        // The label's prefix names the column it fills.
        const std::string label(lists[i].Label);
        // A label with no digit, such as "VOL", makes find_first_of return npos, and substr then
        // keeps the whole label.
        const std::string prefix = label.substr(0, label.find_first_of("0123456789"));
        // The prefixes are listed in TOptionColumn order, so a list's column value indexes this
        // array directly.
        const char* const prefixes[] = {"VE", "VB", "VS", "VR",  "AE",
                                        "AB", "AR", "SM", "VOL", "CH"};
        EXPECT_EQ(prefix, prefixes[lists[i].Column]);
    }
}

// Item texts are matching keys: these spots cover the traps (space before "视频压缩器" or not,
// a space before the bracket, double spaces, decimal AMR rates, full-width punctuation).
TEST(PresetLists, SpotItemTexts) {
    struct Case {
        TPresetListId list;
        std::size_t pos;
        const char* text;
    };
    const Case cases[] = {
        {TPresetListId::VE1, 1, "MPEG4 视频压缩器"},
        {TPresetListId::VE2, 0, "MPEG4视频压缩器"},
        {TPresetListId::VE1, 4, "Divx 视频压缩器"},
        {TPresetListId::VE22, 4, "H263高清视频压缩器"},
        {TPresetListId::VB4, 0, "192 kbps (超低质量)"},
        {TPresetListId::VB4, 7, "1800 kbps(极高质量)"},
        {TPresetListId::VB6, 8, "3000 kbps(高质量)"},
        {TPresetListId::VB17, 0, "8 kbps"},
        {TPresetListId::VS2, 2, "480*272  (PSP 3.03或更高固件版本适用)"},
        {TPresetListId::VS3, 6, "1920*1080  (高清晰HD格式)"},
        {TPresetListId::VS6, 12, "4096*3112"},
        {TPresetListId::VR4, 4, "23.98"},
        {TPresetListId::VR1, 7, "23.97"},
        {TPresetListId::AE7, 1, "ASF音频编码器2"},
        {TPresetListId::AB5, 4, "7.4"},
        {TPresetListId::AR9, 0, "8000"},
        {TPresetListId::SM1, 1, "宽屏视频16:9模式"},
        {TPresetListId::VOL, 21, "音量增加1.5倍"},
        {TPresetListId::CH2, 0, "单声道"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TPresetItemList& list = PresetItemList(c.list);
        // The index is asserted first so a short list fails here instead of being read past its
        // end.
        ASSERT_LT(c.pos, list.Items.size());
        EXPECT_EQ(list.Items[c.pos], c.text);
    }
}

// 77 rows cover 82 codes, so five codes come from shared ranges. Codes 1–3 in one row add two and
// codes 6–9 in another add three. The 82 codes are the catalogue's 81 plus 210. The misses probe
// just outside each tab's range: 0 and 25, 99 and 120, 199 and 211, 499 and 527.
TEST(PresetTable, SeventySevenRowsCoverTheCatalogueAnd210) {
    const auto rows = PresetTable();
    ASSERT_EQ(rows.size(), 77u);
    std::set<int> covered;
    for (const TFormatPreset& row : rows) {
        for (int code = row.FirstCode; code <= row.LastCode; ++code) {
            // insert reports false for a code already seen, so overlapping ranges fail here.
            EXPECT_TRUE(covered.insert(code).second) << "code " << code << " in two rows";
        }
    }
    EXPECT_EQ(covered.size(), 82u);
    std::set<int> expected = {210};
    for (const TCatalogTab& tab : CatalogTabs()) {
        for (const TCatalogEntry& entry : tab.Entries) {
            expected.insert(entry.Code);
        }
    }
    EXPECT_EQ(covered, expected);
    EXPECT_EQ(FindPreset(1), FindPreset(3));
    EXPECT_EQ(FindPreset(6), FindPreset(9));
    EXPECT_NE(FindPreset(3), FindPreset(4));
    for (int code : {0, 25, 99, 120, 199, 211, 499, 527}) {
        EXPECT_EQ(FindPreset(code), nullptr) << code;
    }
}

// Each cell's list must belong to that cell's column, and its selected index must name an existing
// item. Every row preselects item 10 of the volume list.
TEST(PresetTable, EveryCellNamesAListOfItsColumnAndAValidItem) {
    for (const TFormatPreset& row : PresetTable()) {
        SCOPED_TRACE(row.FirstCode);
        for (TOptionColumn column : AllOptionColumns()) {
            const TPresetCell& cell = row.Cells[column];
            const TPresetItemList& list = PresetItemList(cell.List);
            EXPECT_EQ(list.Column, column);
            EXPECT_GE(cell.Selected, 0);
            EXPECT_LT(static_cast<std::size_t>(cell.Selected), list.Items.size());
        }
        EXPECT_EQ(row.Cells[ocVolumes].List, TPresetListId::VOL);
        EXPECT_EQ(row.Cells[ocVolumes].Selected, 10);
    }
}

// Five columns of each sample row are compared by list and selected index. Code 210 uses one-item
// placeholder lists for its video columns and AB5 at index 4, the "7.4" rate.
TEST(PresetTable, SpotRows) {
    struct Case {
        int code;
        const char* fileExt;
        const char* type;
        const char* disc;
        const char* container;
        bool audio;
        TPresetCell ve, vb, vs, ab, ch;
    };
    using L = TPresetListId;
    const Case cases[] = {
        {2,
         ".avi",
         ".avi",
         "",
         "",
         false,
         {L::VE1, 0},
         {L::VB1, 2},
         {L::VS1, 3},
         {L::AB1, 10},
         {L::CH1, 0}},
        {5,
         ".mp4",
         ".psp.mp4",
         "",
         "",
         false,
         {L::VE3, 0},
         {L::VB3, 3},
         {L::VS3, 4},
         {L::AB2, 2},
         {L::CH1, 0}},
        {17,
         ".mov",
         ".mov",
         "",
         "mov",
         false,
         {L::VE8, 0},
         {L::VB1, 2},
         {L::VS1, 3},
         {L::AB1, 10},
         {L::CH1, 0}},
        {110,
         ".avi",
         ".avi",
         "",
         "",
         false,
         {L::VE17, 3},
         {L::VB7, 7},
         {L::VS5, 17},
         {L::AB1, 10},
         {L::CH1, 0}},
        {210,
         ".awb",
         ".awb",
         "",
         "",
         true,
         {L::VE20, 0},
         {L::VB13, 0},
         {L::VS9, 0},
         {L::AB5, 4},
         {L::CH2, 0}},
        {515,
         ".mpg",
         ".mpg",
         "dvd",
         "",
         false,
         {L::VE10, 0},
         {L::VB14, 5},
         {L::VS1, 13},
         {L::AB1, 10},
         {L::CH1, 0}},
        {522,
         ".3gp",
         ".3gp",
         "",
         "",
         false,
         {L::VE22, 0},
         {L::VB17, 9},
         {L::VS13, 4},
         {L::AB6, 5},
         {L::CH2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const TFormatPreset* row = FindPreset(c.code);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->FileExt, c.fileExt);
        EXPECT_EQ(row->OutputType, c.type);
        EXPECT_EQ(row->DiscTarget, c.disc);
        EXPECT_EQ(row->Container, c.container);
        EXPECT_EQ(row->AudioOnly, c.audio);
        const TPresetCell cells[] = {c.ve, c.vb, c.vs, c.ab, c.ch};
        const TOptionColumn columns[] = {ocVideoEncoders, ocVideoBitrates, ocFrameSizes,
                                         ocAudioBitrates, ocChannels};
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(row->Cells[columns[i]].List, cells[i].List) << i;
            EXPECT_EQ(row->Cells[columns[i]].Selected, cells[i].Selected) << i;
        }
    }
}

} // namespace
