#pragma once

#include "pending_output_settings.h"
#include "user_message.h"

#include <optional>
#include <string>
#include <vector>

// What the catalogue and the option window need from the main window when an add operation
// shows them: the source, the output folder, whether one file is added (only then may a range be
// chosen), and the pending settings that the option window writes on "确定".
struct TCatalogRequest {
    std::string SourceFile;
    std::string OutputDir;
    bool SingleFile = true;
    TPendingOutputSettings* Pending = nullptr;
};

enum class TMessageIcon { miInformation, miWarning };

// The main window's dialogs and panes as the model reaches them. The windows implement it; the
// command line and the tests fake it.
class IWorkbenchUi {
public:
    virtual ~IWorkbenchUi() = default;

    // The open-file dialog for one file; empty when cancelled.
    virtual std::optional<std::string> ChooseOneFile() = 0;
    // The open-file dialog for several files, in the dialog's order; empty when cancelled.
    virtual std::optional<std::vector<std::string>> ChooseManyFiles() = 0;
    // The catalogue and then the option window, modally. True when the user confirmed a format
    // and the option window wrote `request.Pending`; false when the catalogue was cancelled.
    virtual bool ShowCatalog(const TCatalogRequest& request) = 0;

    // A modal message box with an OK button.
    virtual void ShowMessage(const TUserMessage& message, TMessageIcon icon) = 0;
    // The stop question (OK and Cancel): true for OK.
    virtual bool Confirm(const TUserMessage& question) = 0;

    // One line of the log pane, and emptying it.
    virtual void LogLine(const std::string& line) = 0;
    virtual void ClearLog() = 0;

    // The preview panel opens `file` paused (the player's business); may do nothing.
    virtual void StartPreview(const std::string& file) = 0;
    // The player stops and the panel is painted black; may do nothing.
    virtual void StopPreview() = 0;
};

// The completion actions' platform services. The real power-off lives in the platform layer;
// every test and the command line use a recording fake.
class IWorkbenchPlatform {
public:
    virtual ~IWorkbenchPlatform() = default;
    // Opens the folder in the file manager.
    virtual void OpenFolder(const std::string& folder) = 0;
    // Shuts the computer down. Nothing is reported either way.
    virtual void PowerOff() = 0;
};

// A change of the model that a view shows.
class IWorkbenchView {
public:
    virtual ~IWorkbenchView() = default;
    // Row `row` changed (its caption, a column or its status).
    virtual void RowChanged(int row) = 0;
    // Rows were added, removed or moved: everything may have changed.
    virtual void ListChanged() = 0;
    // The enabled state of the controls changed.
    virtual void ControlsChanged() = 0;
    // A run ended (normally or stopped): how many rows were converted and how many failed.
    virtual void RunEnded(int converted, int failed) {
        (void)converted;
        (void)failed;
    }
};
