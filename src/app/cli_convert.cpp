// kaleondat-cli convert: adds files to the main window's model as the window would, with the
// format chosen and tuned from the command line, runs the list and prints every row change (on a
// terminal, a live progress line per running file instead). More files than the list holds are
// converted in successive lists.

#include "cli_batch.h"
#include "cli_progress.h"
#include "cli_usage.h"
#include "cli_verbs.h"
#include "signal_watcher.h"

#include "engine_duration_source.h"
#include "ff_loader.h"
#include "main_thread_dispatcher.h"
#include "queue_dispatcher.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kEtaIntervalS = 3;

// Prints a row each time what it shows changes. Rows of later lists are numbered on from the
// earlier ones, so that every file of the batch has a number of its own.
class TCliView : public IWorkbenchView {
public:
    TCliView(const TWorkbenchModel& model, int firstNumber, TLiveProgress* live)
        : model_(model), offset_(firstNumber - 1), live_(live) {}
    void RowChanged(int) override { PrintChanges(); }
    void ListChanged() override { PrintChanges(); }
    void ControlsChanged() override {}

private:
    std::string Caption(const TJobRow& r) const {
        if (offset_ == 0)
            return r.Caption;
        return std::to_string(std::atoi(r.Caption.c_str()) + offset_);
    }

    void PrintChanges() {
        const std::vector<TJobRow>& rows = model_.Rows();
        printed_.resize(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const TJobRow& r = rows[i];
            if (r.Caption.empty())
                continue; // numbered once the add is complete
            const std::string line = "row " + Caption(r) + " | " + r.SourceFile + " | " +
                                     r.TargetExt + " | " + r.CurrentTime + " | " +
                                     (r.Progress < 0 ? std::string() : std::to_string(r.Progress)) +
                                     " | " + r.Status;
            if (line == printed_[i])
                continue;
            printed_[i] = line;
            if (live_)
                ShowLive(static_cast<int>(i), r, line);
            else
                std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        }
    }

    // On a terminal: a running row is a live line; a row that ended leaves its row line.
    void ShowLive(int key, const TJobRow& r, const std::string& line) {
        const std::string& status = r.Status;
        if (status == status_words::kConverting || status == status_words::kPaused) {
            live_->Update(offset_ + key, "row " + Caption(r) + " " + r.SourceFile, r.Progress,
                          std::atof(r.CurrentTime.c_str()));
            started_.resize(std::max(started_.size(), static_cast<size_t>(key) + 1));
            started_[static_cast<size_t>(key)] = true;
        } else if (static_cast<size_t>(key) < started_.size() &&
                   started_[static_cast<size_t>(key)]) {
            started_[static_cast<size_t>(key)] = false;
            live_->Finish(offset_ + key, line);
        }
    }

    const TWorkbenchModel& model_;
    int offset_;
    TLiveProgress* live_;
    std::vector<std::string> printed_;
    std::vector<bool> started_;
};

} // namespace

int RunConvertVerb(int argc, char** argv) {
    TBatchArgs args;
    switch (ParseBatchArgs(argc, argv, true, args)) {
    case TParseResult::prHelp:
        PrintVerbUsage("convert", stdout);
        return 0;
    case TParseResult::prUsageError:
        PrintVerbUsage("convert", stderr);
        return 2;
    case TParseResult::prOk:
        break;
    }
    for (std::string& file : args.Files)
        file = AbsolutePath(file);
    // Every file named and not converted is named again at the end.
    std::vector<std::string> notConverted;
    std::vector<std::string> usable;
    for (const std::string& file : args.Files) {
        const std::string reason = UnusableSource(file);
        if (reason.empty()) {
            usable.push_back(file);
        } else {
            std::fprintf(stderr, "kaleondat-cli convert: %s: %s\n", file.c_str(), reason.c_str());
            notConverted.push_back(file);
        }
    }
    if (usable.empty() && args.QueueFile.empty())
        return 2;
    args.Files = std::move(usable);
    const bool singleFile = args.Files.size() == 1;

    TSignalWatcher signals;
    TQueueDispatcher dispatcher;
    SetMainThreadDispatcher(&dispatcher);
    struct DispatcherGuard {
        ~DispatcherGuard() { SetMainThreadDispatcher(nullptr); }
    } dispatcherGuard;

    LogToStandardError();
    if (!FFLoader().LoadLibs(kEngineLibraries)) {
        std::fprintf(stderr, "%s\n", FFLoader().LastErrMsg().c_str());
        return 2;
    }

    TEngineDurationSource durations;
    if (!CheckFormatScript("convert", args, &durations)) {
        PrintVerbUsage("convert", stderr);
        return 2;
    }

    std::unique_ptr<TLiveProgress> live;
    if (StandardOutputIsTerminal())
        live = std::make_unique<TLiveProgress>(stdout);

    TCliUi ui("convert", args, &durations);
    TCliPlatform platform;
    bool anyListed = false;
    {
        TWorkbenchModel model(ui, platform);
        ApplyBatchSettings(model, args);
        model.Engine().SetWorkerProcesses(!args.InProcess);
        int firstNumber = 1;
        const size_t listSize = static_cast<size_t>(TSlotTable::MaxSlots);
        size_t from = 0;
        bool restored = false;
        if (!args.QueueFile.empty()) {
            model.UseQueueFile(args.QueueFile);
            restored = model.RestoreQueue() > 0;
        }
        for (; (from < args.Files.size() || restored) && !signals.Signalled(); from += listSize) {
            restored = false;
            const std::vector<std::string> files(
                args.Files.begin() + static_cast<std::ptrdiff_t>(from),
                args.Files.begin() +
                    static_cast<std::ptrdiff_t>(std::min(args.Files.size(), from + listSize)));
            TCliView view(model, firstNumber, live.get());
            model.SetView(&view);
            if (!files.empty())
                AddList(model, ui, files, singleFile);
            for (const std::string& file : FilesLeftOut(files, model.Rows()))
                notConverted.push_back(file);
            anyListed = anyListed || model.RowCount() > 0;
            if (model.RowCount() > 0 && !signals.Signalled()) {
                model.StartClick();
                bool stopAsked = false;
                auto lastEta =
                    std::chrono::steady_clock::now() - std::chrono::seconds(kEtaIntervalS);
                while (model.RunInProgress()) {
                    dispatcher.WaitAndProcess(std::chrono::milliseconds(1000));
                    // The batch's time left every few seconds, for whoever reads the lines.
                    const auto now = std::chrono::steady_clock::now();
                    if (!live && now - lastEta >= std::chrono::seconds(kEtaIntervalS)) {
                        if (const auto eta = model.TimeLeft()) {
                            lastEta = now;
                            std::printf("eta low_s=%lld high_s=%lld\n",
                                        static_cast<long long>(eta->LowSeconds),
                                        static_cast<long long>(eta->HighSeconds));
                            std::fflush(stdout);
                        }
                    }
                    if (signals.Signalled() && !stopAsked && model.RunInProgress()) {
                        stopAsked = true;
                        model.StopClick();
                    }
                }
            }
            for (const TJobRow& row : model.Rows())
                if (row.Status != status_words::kDone)
                    notConverted.push_back(row.SourceFile);
            firstNumber += model.RowCount();
            model.SetView(nullptr);
            model.ClearList();
        }
        // The lists that a stop kept from starting are not converted either.
        for (; from < args.Files.size(); ++from)
            notConverted.push_back(args.Files[from]);
        // The model's end waits for the engine, still running what it hands over.
    }
    dispatcher.ProcessPending();
    live.reset();
    for (const std::string& file : notConverted)
        std::fprintf(stderr, "kaleondat-cli convert: not converted: %s\n", file.c_str());
    return anyListed && notConverted.empty() ? 0 : 1;
}
