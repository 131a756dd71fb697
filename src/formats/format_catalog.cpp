/*
 * Keeps the catalogue dialog's state without any widgets. Every click or tab change goes through
 * SelectEntry, which clamps the index and recomputes FormatChoice. Next, OptionsCancelled,
 * OptionsConfirmed and Cancel move the dialog between shown, hidden and closed.
 */
#include "format_catalog.h"

#include <cstddef>

namespace {

bool ValidPage(int page) {
    return page >= 0 && page < kCatalogTabCount;
}

int EntryCount(int page) {
    return static_cast<int>(CatalogTabs()[static_cast<std::size_t>(page)].Entries.size());
}

} // namespace

TFormatCatalog::TFormatCatalog() {
    FillList(kComputerTab, true);
    FillList(kDeviceTab, true);
    // The audio list starts with no selection, so FillList leaves FormatChoice at the device
    // list's 100 until the DAT list sets 500.
    FillList(kAudioTab, false);
    FillList(kDatTab, true);
}

void TFormatCatalog::FillList(int page, bool selectFirst) {
    // Emptying a list that has a selection deselects it, which is a selection change too.
    if (Selected_[static_cast<std::size_t>(page)] != -1) {
        SelectEntry(page, -1);
    }
    if (selectFirst) {
        SelectEntry(page, 0);
    }
}

void TFormatCatalog::Show() {
    CatalogResult_ = kResultGoAhead;
    State_ = csShown;
}

void TFormatCatalog::SelectEntry(int page, int index) {
    if (!ValidPage(page)) {
        return;
    }
    // An index outside the list counts as no selection: on the device page, index 25 stores -1 and
    // makes FormatChoice 100 - 1 = 99.
    if (index < -1 || index >= EntryCount(page)) {
        index = -1;
    }
    Selected_[static_cast<std::size_t>(page)] = index;
    FormatChoice_ = CatalogTabs()[static_cast<std::size_t>(page)].Base + index;
}

std::optional<TUserMessage> TFormatCatalog::Click(int page, int index) {
    SelectEntry(page, index);
    if (SelectedIndex(page) < 0) {
        return NothingSelectedMessage();
    }
    return std::nullopt;
}

bool TFormatCatalog::DoubleClick(int page, int index, std::optional<TUserMessage>& message) {
    message = Click(page, index);
    if (message) {
        return false;
    }
    Next();
    return true;
}

void TFormatCatalog::TabClick(int page) {
    if (!ValidPage(page)) {
        return;
    }
    ActivePage_ = page;
    SelectEntry(page, 0);
}

void TFormatCatalog::Next() {
    State_ = csHidden;
}

void TFormatCatalog::OptionsCancelled() {
    State_ = csShown;
}

void TFormatCatalog::OptionsConfirmed() {
    State_ = csClosed;
}

void TFormatCatalog::Cancel() {
    CatalogResult_ = kResultCancelled;
    State_ = csClosed;
}

int TFormatCatalog::SelectedIndex(int page) const {
    return ValidPage(page) ? Selected_[static_cast<std::size_t>(page)] : -1;
}

const TCatalogEntry* TFormatCatalog::SelectedEntry(int page) const {
    // SelectedIndex gives -1 for a bad page, and Selected_ only ever holds clamped indexes, so any
    // non-negative index is in range for the lookup below.
    const int index = SelectedIndex(page);
    if (index < 0) {
        return nullptr;
    }
    return &CatalogTabs()[static_cast<std::size_t>(page)].Entries[static_cast<std::size_t>(index)];
}

TUserMessage TFormatCatalog::NothingSelectedMessage() {
    return {"请选择一个要转换的类型,然后点击“下一步”按钮！", "提示"};
}
