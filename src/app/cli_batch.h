#pragma once

// What convert and plan share: their options, the checks of the named files, the main window's
// dialogs answered from the command line, and the engine's log on standard error. Both add files
// through the main window's model, so that they refuse, name and record exactly as it does.

#include "scripted_catalog.h"
#include "workbench_model.h"
#include "workbench_ui.h"

#include <string>
#include <vector>

struct TBatchArgs {
    TFormatScript Script;
    bool HaveFormat = false;
    std::string OutputDir;
    bool Overwrite = false;
    int Jobs = 1;
    int Priority = 3;
    // convert: the saved queue the list takes part in ("" for none).
    std::string QueueFile;
    // convert: tasks in threads of this process rather than in worker processes.
    bool InProcess = false;
    std::vector<std::string> Files;
};

enum class TParseResult { prOk, prHelp, prUsageError };

// Parses the verb's arguments (argv[0] is the verb). `runOptions` admits --jobs and --priority
// (convert); plan has no run. A usage error is described on standard error.
TParseResult ParseBatchArgs(int argc, char** argv, bool runOptions, TBatchArgs& args);

std::string AbsolutePath(const std::string& path);

// The reason a named path cannot be a source ("" when it is a readable regular file).
std::string UnusableSource(const std::string& path);

// `text` with line breaks turned into spaces.
std::string OneLine(std::string text);

// The engine's log lines on standard error ("#THREAD.LEVEL: text").
void LogToStandardError();

// Checks the format script once before anything is added, so that a wrong column or item is a
// usage error rather than a file that is not added. False with the reasons printed.
bool CheckFormatScript(const std::string& verb, const TBatchArgs& args, IDurationSource* durations);

// The main window's dialogs answered from the command line. The multi-file dialog returns the
// current list's files in reverse: the model walks a dialog's list from its end (the dialog's
// order), and a command line keeps the order of its arguments.
class TCliUi : public IWorkbenchUi {
public:
    TCliUi(const std::string& verb, const TBatchArgs& args, IDurationSource* durations)
        : verb_(verb), args_(args), catalog_(durations) {}

    // The files of the next list, in argument order.
    void SetFiles(std::vector<std::string> files) { files_ = std::move(files); }

    std::optional<std::string> ChooseOneFile() override { return files_.front(); }
    std::optional<std::vector<std::string>> ChooseManyFiles() override {
        return std::vector<std::string>(files_.rbegin(), files_.rend());
    }
    bool ShowCatalog(const TCatalogRequest& request) override;
    void ShowMessage(const TUserMessage& message, TMessageIcon) override;
    bool Confirm(const TUserMessage&) override { return true; }
    void LogLine(const std::string& line) override;
    void ClearLog() override {}
    void StartPreview(const std::string&) override {}
    void StopPreview() override {}

private:
    std::string verb_;
    const TBatchArgs& args_;
    std::vector<std::string> files_;
    TScriptedCatalog catalog_;
};

// The command line never opens a file manager and never powers the machine off: it says what the
// window would have done.
class TCliPlatform : public IWorkbenchPlatform {
public:
    void OpenFolder(const std::string& folder) override;
    void PowerOff() override;
};

// Sets the model up as the options say: output folder (made when missing), overwrite combo,
// files at once and priority.
void ApplyBatchSettings(TWorkbenchModel& model, const TBatchArgs& args);

// Adds `files` (one list, at most TSlotTable::MaxSlots) to the empty model as the window would:
// one file alone through the single-file dialog (a range is possible only there), several through
// the multi-file dialog.
void AddList(TWorkbenchModel& model, TCliUi& ui, const std::vector<std::string>& files,
             bool singleFile);

// The named files the model did not list (probe failures, refusals), by count: a file named twice
// and listed once is left out once.
std::vector<std::string> FilesLeftOut(const std::vector<std::string>& named,
                                      const std::vector<TJobRow>& rows);
