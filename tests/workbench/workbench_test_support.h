#pragma once

// Shared set-up of the workbench tests: a home, settings and output folder of the test's own,
// a fake of the main window's dialogs that answers from a script, a recording platform (no test
// may ever power the machine off), and a waiter that runs the main thread's hand-overs.

#include "engine_duration_source.h"
#include "fixtures.h"
#include "queue_dispatcher.h"
#include "scripted_catalog.h"
#include "workbench_model.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

TQueueDispatcher& Dispatcher();

// Runs the main thread's hand-overs until `done` holds or `timeout` passes; false on timeout.
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(150)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        Dispatcher().WaitAndProcess(std::chrono::milliseconds(20));
    }
    return true;
}

class TFakeUi : public IWorkbenchUi {
public:
    TFakeUi() : catalog_(&durations_) {}

    std::optional<std::string> OneFile;
    std::optional<std::vector<std::string>> ManyFiles;
    TFormatScript Script;
    bool CancelCatalog = false;
    bool ConfirmAnswer = true;

    std::vector<TUserMessage> Messages;
    std::vector<TMessageIcon> Icons;
    std::vector<std::string> Log;
    std::vector<std::string> Previews;
    int CatalogShown = 0;
    int Confirms = 0;
    std::vector<TCatalogRequest> Requests;
    std::string ScriptError;

    std::optional<std::string> ChooseOneFile() override { return OneFile; }
    std::optional<std::vector<std::string>> ChooseManyFiles() override { return ManyFiles; }
    bool ShowCatalog(const TCatalogRequest& request) override {
        ++CatalogShown;
        Requests.push_back(request);
        if (CancelCatalog)
            return false;
        std::optional<TUserMessage> message;
        const bool ok = catalog_.Run(request, Script, ScriptError, message);
        if (message)
            ShowMessage(*message, TMessageIcon::miInformation);
        return ok;
    }
    void ShowMessage(const TUserMessage& message, TMessageIcon icon) override {
        Messages.push_back(message);
        Icons.push_back(icon);
    }
    bool Confirm(const TUserMessage& question) override {
        ++Confirms;
        Messages.push_back(question);
        Icons.push_back(TMessageIcon::miInformation);
        return ConfirmAnswer;
    }
    void LogLine(const std::string& line) override { Log.push_back(line); }
    void ClearLog() override { Log.clear(); }
    void StartPreview(const std::string& file) override { Previews.push_back(file); }
    void StopPreview() override {}

private:
    TEngineDurationSource durations_;
    TScriptedCatalog catalog_;
};

class TRecordingPlatform : public IWorkbenchPlatform {
public:
    std::vector<std::string> OpenedFolders;
    int PowerOffs = 0;
    void OpenFolder(const std::string& folder) override { OpenedFolders.push_back(folder); }
    void PowerOff() override { ++PowerOffs; }
};

// A fresh root folder per test with home/, config/ and out/; $HOME and $KALEONDAT_CONFIG_DIR
// point into it before any model is made.
class WorkbenchTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A copy (hard link when possible) of a fixture under `name` in the root's src/ folder.
    std::string Source(fixtures::Fixture which, const std::string& name) const;
    std::string Out(const std::string& name) const { return (root_ / "out" / name).string(); }
    std::string OutDir() const { return (root_ / "out").string(); }

    // A model whose output folder is out/, with completion "无任何操作".
    std::unique_ptr<TWorkbenchModel> MakeModel();
    // One file added with the code at its defaults (and optional picks).
    void AddOne(TWorkbenchModel& model, const std::string& file, int code,
                std::vector<std::pair<std::string, std::string>> picks = {});
    // Starts and waits for the end of the run.
    // Starts the run and pumps until it ended; false when `timeout` passed first.
    bool RunToEnd(TWorkbenchModel& model,
                  std::chrono::milliseconds timeout = std::chrono::seconds(150));

    std::filesystem::path root_;
    TFakeUi ui_;
    TRecordingPlatform platform_;
};
