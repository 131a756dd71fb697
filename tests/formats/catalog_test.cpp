/*
 * Checks the format catalogue in two layers: the static tab data (captions, base codes, picture
 * indexes, and each entry's extensions and disc target), and the TFormatCatalog state machine that
 * a dialog drives through Show, TabClick, Click, DoubleClick, Next and the option window's confirm
 * or cancel. An entry's code is its tab's base plus its position. A click at position p therefore
 * yields Base + p as the format choice, and an empty-spot click (position -1) yields Base - 1,
 * which no preset row covers. The data tests also tie every catalogue entry to a preset row with
 * the same file extension, output type, disc target and audio flag.
 */
#include "format_catalog.h"
#include "preset_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Codes run consecutively from each tab's base: 500–526, 100–119, 1–24 and 200–209. That is 27 +
// 20 + 24 + 10 = 81 entries, and the set below catches any code that two tabs would share.
TEST(CatalogData, FourTabsWithTheirCaptionsBasesAndSizes) {
    const auto tabs = CatalogTabs();
    ASSERT_EQ(tabs.size(), 4u);
    struct Expected {
        const char* caption;
        int base;
        std::size_t entries;
        int pictures;
    };
    // PictureCount can exceed the entry count (39 pictures for 24 entries on the third tab), so
    // the per-entry picture check is only an upper bound.
    const Expected expected[] = {{"DAT及常用视频格式", 500, 27, 27},
                                 {"智能设备常用视频格式", 100, 20, 20},
                                 {"更多电脑常用视频格式", 1, 24, 39},
                                 {"更多音频格式", 200, 10, 15}};
    std::set<int> codes;
    for (std::size_t page = 0; page < tabs.size(); ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(tabs[page].Caption, expected[page].caption);
        EXPECT_EQ(tabs[page].Base, expected[page].base);
        EXPECT_EQ(tabs[page].PictureCount, expected[page].pictures);
        // ASSERT stops before the inner loop when the count is wrong, so positions are only
        // compared against a list of the expected length.
        ASSERT_EQ(tabs[page].Entries.size(), expected[page].entries);
        for (std::size_t pos = 0; pos < tabs[page].Entries.size(); ++pos) {
            const TCatalogEntry& entry = tabs[page].Entries[pos];
            EXPECT_EQ(entry.Code, tabs[page].Base + static_cast<int>(pos));
            EXPECT_LT(entry.Picture, tabs[page].PictureCount);
            // Read as an equivalence: outside the audio tab, an entry is audio-only exactly when
            // its code is 502, 525 or 526. Every entry on the audio tab must be audio-only.
            EXPECT_EQ(entry.AudioOnly && page != kAudioTab,
                      entry.Code == 502 || entry.Code == 525 || entry.Code == 526);
            if (page == kAudioTab) {
                EXPECT_TRUE(entry.AudioOnly);
            }
            codes.insert(entry.Code);
        }
    }
    // The set size equals the entry count only if no two tabs produce the same code.
    EXPECT_EQ(codes.size(), static_cast<std::size_t>(kCatalogEntryCount));
}

TEST(CatalogData, SpotEntries) {
    struct Case {
        int code;
        const char* caption;
        int picture;
        const char* fileExt;
        const char* outputType;
        const char* disc;
        bool audio;
    };
    // Picture indexes are not derived from the code: on the third tab, code 14 uses picture 16 and
    // code 23 uses 37. OutputType can differ from FileExt, as with iPad (.psp.mp4), while the file
    // itself still ends in .mp4.
    const Case cases[] = {
        {500, "MP4视频格式", 0, ".mp4", ".mp4", "", false},
        {509, "iPad视频格式", 9, ".mp4", ".psp.mp4", "", false},
        {510, "iPod视频格式", 10, ".mp4", ".ipod.mp4", "", false},
        {515, "DVD光盘视频格式", 15, ".mpg", ".mpg", "dvd", false},
        {518, "MPEG-4视频格式(H.264编码)", 18, ".mp4", ".mp4", "", false},
        {526, "WAVE/CD音频格式", 26, ".wav", ".wav", "", true},
        {115, "4K高清智能电视视频格式", 15, ".avi", ".avi", "", false},
        {7, "Apple(苹果) iPod Touch/Classic/Nano MP4视频", 6, ".mp4", ".ipod.mp4", "", false},
        {10, "SONY(索尼)M70/U50系列普通MPEG4视频", 12, ".mp4", ".mp4", "", false},
        {14, "FLV视频格式(视频网站专用的FLV文件)(如土豆网)", 16, ".flv", ".flv", "", false},
        {20, "SVCD影碟视频格式", 22, ".mpg", ".mpg", "svcd", false},
        {23, "ASF视频格式", 37, ".asf", ".asf", "", false},
        {24, "Motion Jpeg(MJpeg)视频格式", 36, ".avi", ".avi", "", false},
        {203, "AAC音频格式", 3, ".m4a", ".m4a", "", true},
        {209, "AMR（手机）音频格式", 9, ".amr", ".amr", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const TCatalogEntry* entry = FindCatalogEntry(c.code);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->Caption, c.caption);
        EXPECT_EQ(entry->Picture, c.picture);
        EXPECT_EQ(entry->FileExt, c.fileExt);
        EXPECT_EQ(entry->OutputType, c.outputType);
        EXPECT_EQ(entry->DiscTarget, c.disc);
        EXPECT_EQ(entry->AudioOnly, c.audio);
    }
    // 210 has a preset row but no catalogue entry, and 499 is what an empty-spot click on the
    // first tab produces; both lookups must miss.
    EXPECT_EQ(FindCatalogEntry(210), nullptr);
    EXPECT_EQ(FindCatalogEntry(499), nullptr);
}

// The catalogue and the preset table describe the same outputs; a mismatch would name a file
// one way and build it another.
TEST(CatalogData, EveryEntryHasAMatchingPresetRow) {
    for (const TCatalogTab& tab : CatalogTabs()) {
        for (const TCatalogEntry& entry : tab.Entries) {
            SCOPED_TRACE(entry.Code);
            const TFormatPreset* row = FindPreset(entry.Code);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->FileExt, entry.FileExt);
            EXPECT_EQ(row->OutputType, entry.OutputType);
            EXPECT_EQ(row->DiscTarget, entry.DiscTarget);
            EXPECT_EQ(row->AudioOnly, entry.AudioOnly);
        }
    }
}

// A fresh catalogue opens on the first tab with position 0 preselected on the first three tabs,
// while the audio tab reports -1. Next stores the selected code (500) as the choice, hides the
// dialog and leaves the result at "1".
TEST(Catalog, FreshCatalogueShowsMp4OnTheDatTab) {
    TFormatCatalog catalog;
    catalog.Show();
    EXPECT_EQ(catalog.ActivePage(), kDatTab);
    EXPECT_EQ(catalog.SelectedIndex(kDatTab), 0);
    EXPECT_EQ(catalog.SelectedIndex(kDeviceTab), 0);
    EXPECT_EQ(catalog.SelectedIndex(kComputerTab), 0);
    EXPECT_EQ(catalog.SelectedIndex(kAudioTab), -1);
    EXPECT_EQ(catalog.SelectedEntry(kDatTab)->Caption, "MP4视频格式");
    catalog.Next();
    EXPECT_EQ(catalog.FormatChoice(), 500);
    EXPECT_EQ(catalog.State(), TFormatCatalog::csHidden);
    EXPECT_EQ(catalog.CatalogResult(), "1");
}

// A tab click selects position 0 of the page shown, even when that page is already active. After a
// click on position 1 (code 501), clicking the same tab again resets the choice to 500. A click
// that hits an entry returns no message.
TEST(Catalog, TabClickSelectsTheFirstEntryOfThePageShown) {
    TFormatCatalog catalog;
    catalog.Show();
    catalog.TabClick(kAudioTab);
    EXPECT_EQ(catalog.FormatChoice(), 200);
    EXPECT_EQ(catalog.SelectedEntry(kAudioTab)->Caption, "MP3音频格式");

    catalog.TabClick(kDatTab);
    EXPECT_FALSE(catalog.Click(kDatTab, 1).has_value());
    EXPECT_EQ(catalog.FormatChoice(), 501);
    catalog.TabClick(kDatTab); // the page already shown
    EXPECT_EQ(catalog.FormatChoice(), 500);
    EXPECT_EQ(catalog.SelectedIndex(kDatTab), 0);
}

// Each tab's empty spot gives Base - 1: 500 - 1 = 499, 100 - 1 = 99, 1 - 1 = 0, 200 - 1 = 199.
// None of these has a preset row.
TEST(Catalog, ClickOnAnEmptySpotGivesBaseMinusOneAndTheMessage) {
    const int expected[kCatalogTabCount] = {499, 99, 0, 199};
    for (int page = 0; page < kCatalogTabCount; ++page) {
        SCOPED_TRACE(page);
        TFormatCatalog catalog;
        catalog.Show();
        catalog.TabClick(page);
        const auto message = catalog.Click(page, -1);
        ASSERT_TRUE(message.has_value());
        EXPECT_EQ(message->Text, "请选择一个要转换的类型,然后点击“下一步”按钮！");
        EXPECT_EQ(message->Caption, "提示");
        EXPECT_EQ(catalog.FormatChoice(), expected[page]);
        EXPECT_EQ(FindPreset(catalog.FormatChoice()), nullptr);
        // "下一步" makes no check.
        catalog.Next();
        EXPECT_EQ(catalog.State(), TFormatCatalog::csHidden);
    }
}

// Position 14 on the tab based at 1 is code 15. A double-click on an entry acts as a select plus
// Next: it returns true, leaves the message empty and hides the dialog.
TEST(Catalog, DoubleClickActsLikeNext) {
    TFormatCatalog catalog;
    catalog.Show();
    catalog.TabClick(kComputerTab);
    std::optional<TUserMessage> message;
    EXPECT_TRUE(catalog.DoubleClick(kComputerTab, 14, message));
    EXPECT_FALSE(message.has_value());
    EXPECT_EQ(catalog.FormatChoice(), 15);
    EXPECT_EQ(catalog.SelectedEntry(kComputerTab)->Caption, "RM/RMVB视频格式");
    EXPECT_EQ(catalog.State(), TFormatCatalog::csHidden);

    // Cancelling the option window returns the catalogue to csShown. A double-click on empty space
    // then returns false with the prompt and leaves the dialog shown.
    catalog.OptionsCancelled();
    EXPECT_FALSE(catalog.DoubleClick(kComputerTab, -1, message));
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(catalog.State(), TFormatCatalog::csShown);
}

// Cancel sets the result to "2" and Cancelled(). Each Show starts a new add and sets the result
// back to "1". Confirming the option window after Next moves to csClosed with "1", and closing
// through the frame counts as cancelled.
TEST(Catalog, ResultsOfConfirmCancelAndFrameClose) {
    TFormatCatalog catalog;
    catalog.Show();
    catalog.Next();
    catalog.OptionsCancelled();
    EXPECT_EQ(catalog.State(), TFormatCatalog::csShown);
    catalog.Cancel();
    EXPECT_EQ(catalog.CatalogResult(), "2");
    EXPECT_TRUE(catalog.Cancelled());

    catalog.Show(); // a new add operation
    EXPECT_EQ(catalog.CatalogResult(), "1");
    catalog.Next();
    catalog.OptionsConfirmed();
    EXPECT_EQ(catalog.State(), TFormatCatalog::csClosed);
    EXPECT_EQ(catalog.CatalogResult(), "1");

    catalog.Show();
    catalog.CloseByFrame();
    EXPECT_TRUE(catalog.Cancelled());
}

// Codes 1–3 share one preset row, yet the choice keeps the entry's own code. Show resets neither
// the active tab nor the selection.
TEST(Catalog, EntriesSharingARowKeepTheirOwnCodes) {
    TFormatCatalog catalog;
    catalog.Show();
    catalog.TabClick(kComputerTab);
    EXPECT_EQ(catalog.FormatChoice(), 1);
    catalog.Click(kComputerTab, 1);
    EXPECT_EQ(catalog.FormatChoice(), 2);
    EXPECT_EQ(FindPreset(1), FindPreset(2));
    // The choice and the selections persist across showings.
    catalog.Show();
    EXPECT_EQ(catalog.FormatChoice(), 2);
    EXPECT_EQ(catalog.ActivePage(), kComputerTab);
}

} // namespace
