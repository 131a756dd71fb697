#pragma once

#include "format_catalog_data.h"
#include "user_message.h"

#include <array>
#include <optional>
#include <string>

// The catalogue dialog as a model: four lists (one per tab) with single selection, the active
// page, the chosen format code and the dialog's result. A window shows it; the command line
// drives it directly. Every selection change, by the user or by the program, recomputes
// FormatChoice as tab base + selected index, where no selection counts as index -1 — so an
// emptied list yields "base - 1" (499, 99, 0 or 199), a code without a preset row.
class TFormatCatalog {
public:
    // Result texts of the dialog.
    static constexpr const char* kResultGoAhead = "1";
    static constexpr const char* kResultCancelled = "2";

    enum TState { csClosed, csShown, csHidden };

    // Fills the lists as the dialog does once at start-up: computer, device, audio, then DAT
    // formats; every list but the audio one selects its first entry. FormatChoice ends at 500.
    TFormatCatalog();

    // The dialog is shown for an add operation: result "1". Lists, selections, the page and
    // FormatChoice stay as the previous showing left them.
    void Show();

    // A selection change in the list of `page` (index -1: nothing selected).
    void SelectEntry(int page, int index);

    // The user clicks in the list of `page` on entry `index` (-1: an empty spot, which clears
    // the selection). Returns the message to show when the list has no selection afterwards.
    std::optional<TUserMessage> Click(int page, int index);

    // The user double-clicks in the list of `page`. Acts like "下一步" (returns true) when an
    // entry is selected afterwards; otherwise `message` gets the click rule's message.
    bool DoubleClick(int page, int index, std::optional<TUserMessage>& message);

    // A click on the tab strip: switches to `page` and selects its first entry, also when the
    // page was already shown.
    void TabClick(int page);

    // "下一步": no selection check; the dialog hides while the option window is open.
    void Next();

    // The option window was cancelled: the dialog is visible again and the user goes on choosing.
    void OptionsCancelled();

    // The option window was confirmed: it closes the dialog, whose result stays "1".
    void OptionsConfirmed();

    // "取消": result "2", dialog closed.
    void Cancel();

    // Closing through the window frame counts as "取消", so that the main window does not go on
    // with an add the user abandoned.
    void CloseByFrame() { Cancel(); }

    int FormatChoice() const { return FormatChoice_; }
    const std::string& CatalogResult() const { return CatalogResult_; }
    bool Cancelled() const { return CatalogResult_ == kResultCancelled; }
    TState State() const { return State_; }
    int ActivePage() const { return ActivePage_; }
    // Selected index of a page's list, -1 when none.
    int SelectedIndex(int page) const;
    // The selected entry of a page, or nullptr.
    const TCatalogEntry* SelectedEntry(int page) const;

    // The message of the click rule: "请选择一个要转换的类型,然后点击“下一步”按钮！".
    static TUserMessage NothingSelectedMessage();

private:
    void FillList(int page, bool selectFirst);

    int FormatChoice_ = 0;
    std::string CatalogResult_ = kResultGoAhead;
    TState State_ = csClosed;
    int ActivePage_ = kDatTab;
    std::array<int, kCatalogTabCount> Selected_{-1, -1, -1, -1};
};
