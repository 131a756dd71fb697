// kaleondat-cli plan: the files of a batch added to the main window's model exactly as convert
// adds them (same refusals, same messages, same names), and the outputs the run would write
// named up front, unique across the whole batch and against the output folder as it is now. The
// manifest goes to standard output; nothing is converted and nothing is written to the folder.

#include "cli_batch.h"
#include "cli_manifest.h"
#include "cli_usage.h"
#include "cli_verbs.h"

#include "engine_duration_source.h"
#include "ff_loader.h"
#include "main_thread_dispatcher.h"
#include "queue_dispatcher.h"
#include "temporary_output.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

int RunPlanVerb(int argc, char** argv) {
    TBatchArgs args;
    switch (ParseBatchArgs(argc, argv, false, args)) {
    case TParseResult::prHelp:
        PrintVerbUsage("plan", stdout);
        return 0;
    case TParseResult::prUsageError:
        PrintVerbUsage("plan", stderr);
        return 2;
    case TParseResult::prOk:
        break;
    }
    for (std::string& file : args.Files)
        file = AbsolutePath(file);
    bool leftOut = false;
    std::vector<std::string> usable;
    for (const std::string& file : args.Files) {
        std::string reason = UnusableSource(file);
        if (reason.empty() && !FitsManifest(file))
            reason = "a tab or a line break in the name cannot go into a manifest";
        if (reason.empty()) {
            usable.push_back(file);
        } else {
            std::fprintf(stderr, "kaleondat-cli plan: %s: %s\n", file.c_str(), reason.c_str());
            leftOut = true;
        }
    }
    if (usable.empty())
        return 2;
    args.Files = std::move(usable);
    const bool singleFile = args.Files.size() == 1;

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
    if (!CheckFormatScript("plan", args, &durations)) {
        PrintVerbUsage("plan", stderr);
        return 2;
    }

    TCliUi ui("plan", args, &durations);
    TCliPlatform platform;
    std::vector<TManifestTask> tasks;
    {
        TWorkbenchModel model(ui, platform);
        ApplyBatchSettings(model, args);
        // The names handed out to earlier lists: convert would find their files on disk by the
        // time the next list starts.
        std::set<std::string> taken;
        const size_t listSize = static_cast<size_t>(TSlotTable::MaxSlots);
        for (size_t from = 0; from < args.Files.size(); from += listSize) {
            const std::vector<std::string> files(
                args.Files.begin() + static_cast<std::ptrdiff_t>(from),
                args.Files.begin() +
                    static_cast<std::ptrdiff_t>(std::min(args.Files.size(), from + listSize)));
            AddList(model, ui, files, singleFile);
            for (const std::string& file : FilesLeftOut(files, model.Rows())) {
                std::fprintf(stderr, "kaleondat-cli plan: left out: %s\n", file.c_str());
                leftOut = true;
            }
            // As at the start of a run: the tasks of the adding go first.
            model.Engine().ClearTasks();
            const std::vector<std::string> names = model.RunOutputNames(taken);
            const TSlotTable& slots = model.Slots();
            size_t row = 0;
            for (int i = 0; i < TSlotTable::MaxSlots; ++i) {
                const auto s = static_cast<size_t>(i);
                if (slots.SlotState[s] != TSlotTable::kFull)
                    continue;
                TManifestTask task;
                task.Index = static_cast<int>(tasks.size());
                task.Input = slots.SlotInputs[s];
                task.Source = task.Input.FileName;
                task.Output = names[row++];
                task.OutputRecord = slots.SlotOutputs[s];
                task.OutputRecord.FileName = task.Output;
                // Overwriting chosen: the file there now is not this task's finished output.
                if (args.Overwrite)
                    task.Replaces = FileIdentity(task.Output);
                if (!FitsManifest(task.Output)) {
                    std::fprintf(stderr, "kaleondat-cli plan: %s: %s\n", task.Output.c_str(),
                                 "a tab or a line break in the name cannot go into a manifest");
                    leftOut = true;
                    continue;
                }
                tasks.push_back(std::move(task));
            }
            model.ClearList();
        }
    }
    dispatcher.ProcessPending();
    const std::string text = ManifestText(tasks);
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) != 0) {
        std::perror("kaleondat-cli plan: standard output");
        return 2;
    }
    return leftOut ? 1 : 0;
}
