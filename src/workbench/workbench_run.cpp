// Run control: rebuilding the engine's tasks from the slots, start, pause, resume and stop, the
// reactions to progress and termination, and the end of a run with its completion action.

#include "workbench_model.h"

#include "add_rules.h"
#include "text_values.h"

#include <filesystem>

namespace {

constexpr const char* kAppTitle = "KaleonDAT格式转换器";

TThreadPriority PriorityForItem(int item) {
    switch (item) {
    case 0:
        return tpIdle;
    case 1:
        return tpLowest;
    case 2:
        return tpLower;
    default:
        return tpNormal;
    }
}

} // namespace

bool TWorkbenchModel::RunInProgress() const {
    return runInProgress_;
}

std::string TWorkbenchModel::RunOutputFile(int row) const {
    if (row < 0 || row >= static_cast<int>(runOutputs_.size()))
        return {};
    return runOutputs_[static_cast<size_t>(row)];
}

void TWorkbenchModel::SetRowStatus(int row, const char* status) {
    if (row < 0 || row >= RowCount())
        return;
    TJobRow& r = rows_[static_cast<size_t>(row)];
    if (r.Status == status)
        return;
    r.Status = status;
    NotifyRow(row);
}

void TWorkbenchModel::RebuildTasks() {
    std::error_code ec;
    if (!std::filesystem::exists(outputDir_, ec))
        std::filesystem::create_directories(outputDir_, ec);
    engine_.ClearTasks(); // throws while a stopped run has not ended yet
    runOutputs_.assign(rows_.size(), std::string());
    taskRows_.clear();
    rowFailed_.assign(rows_.size(), false);
    std::set<std::string> taken;
    const std::vector<std::string> names = RunOutputNames(taken);
    std::vector<std::string> refused;
    int row = 0;
    for (int i = 0; i < TSlotTable::MaxSlots; ++i) {
        const auto s = static_cast<size_t>(i);
        if (slots_.SlotState[s] != TSlotTable::kFull)
            continue;
        ui_.ClearLog();
        const TInputOptions& input = slots_.SlotInputs[s];
        const int task = engine_.AddTask(input.FileName, &input);
        const std::string& p = names[static_cast<size_t>(row)];
        if (row < static_cast<int>(runOutputs_.size()))
            runOutputs_[static_cast<size_t>(row)] = p;
        if (task >= 0) {
            // Events address tasks; a row whose input was refused has none, so the rows after it
            // are found through this table rather than by position.
            taskRows_.push_back(row);
            TOutputOptions output = slots_.SlotOutputs[s];
            output.FileName = p;
            engine_.SetOutputFile(task, p, &output);
        } else {
            refused.push_back("***打开文件失败: " + engine_.LastError());
            if (row < static_cast<int>(rowFailed_.size()))
                rowFailed_[static_cast<size_t>(row)] = true;
        }
        ++row;
    }
    for (const std::string& line : refused)
        Log3(line);
}

std::vector<std::string> TWorkbenchModel::RunOutputNames(std::set<std::string>& taken) const {
    const add_rules::TNameTaken isTaken = [&taken](const std::string& path) {
        return taken.count(path) > 0 || add_rules::NameExists(path);
    };
    std::vector<std::string> names;
    for (int i = 0; i < TSlotTable::MaxSlots; ++i) {
        const auto s = static_cast<size_t>(i);
        if (slots_.SlotState[s] != TSlotTable::kFull)
            continue;
        const std::string stored =
            JoinFolder(outputDir_, add_rules::ExtractFileName(slots_.SlotOutputs[s].FileName));
        std::string name = add_rules::StartOutputName(stored, AutoRename(),
                                                      slots_.SlotInputs[s].FileName, isTaken);
        // Two rows never write one file: a name an earlier row of this run has is numbered.
        if (AutoRename() && taken.count(name) > 0) {
            const std::string ext = add_rules::ExtractFileExt(name);
            name = add_rules::NumberedName(name.substr(0, name.size() - ext.size()), ext, isTaken);
        }
        names.push_back(std::move(name));
        taken.insert(names.back());
    }
    return names;
}

void TWorkbenchModel::StartClick() {
    if (runPaused_) {
        runPaused_ = false;
        EnterState(TRunState::rsRunning);
        eta_.Resume(TEtaEstimator::Clock::now());
        engine_.Resume();
        return;
    }
    StartRun();
}

void TWorkbenchModel::StartRun() {
    if (rows_.empty())
        return;
    runStopped_ = false;
    try {
        RebuildTasks();
    } catch (const std::exception& e) {
        ui_.ShowMessage({e.what(), kAppTitle}, TMessageIcon::miWarning);
        return;
    }
    for (int r = 0; r < RowCount(); ++r) {
        TJobRow& row = rows_[static_cast<size_t>(r)];
        row.Progress = 0;
        row.Status = status_words::kReady;
        NotifyRow(r);
    }
    SaveQueue();
    eta_.Start(TEtaEstimator::Clock::now());
    UpdateWaitingMedia();
    engine_.SetThreadPriority(PriorityForItem(runSettings_.CpuPriority));
    EnterState(TRunState::rsRunning);
    int threads = runSettings_.ThreadCountItem + 1;
    if (threads > RowCount())
        threads = RowCount();
    if (threads < 1)
        threads = 1;
    lastThreadCount_ = threads;
    runInProgress_ = true;
    try {
        engine_.StartTask(threads);
    } catch (const std::exception& e) {
        ui_.ShowMessage({e.what(), kAppTitle}, TMessageIcon::miWarning);
    }
}

void TWorkbenchModel::PauseClick() {
    if (!runInProgress_ || runPaused_ || runStopped_)
        return;
    runPaused_ = true;
    EnterState(TRunState::rsPaused);
    eta_.Pause(TEtaEstimator::Clock::now());
    engine_.Pause();
    for (int r = 0; r < RowCount(); ++r)
        if (rows_[static_cast<size_t>(r)].Status == status_words::kConverting)
            SetRowStatus(r, status_words::kPaused);
}

void TWorkbenchModel::StopClick() {
    if (!ui_.Confirm({"您确实要终止目前的转换工作吗？", "提示信息"}))
        return;
    runPaused_ = false;
    runStopped_ = true;
    EnterState(TRunState::rsStopping);
    // Waits for the running tasks while still running what they hand over: the final
    // termination event may end the run before this returns.
    engine_.Stop(true);
}

void TWorkbenchModel::CloseQuery() {
    detached_ = true;
    engine_.Stop(true);
}

void TWorkbenchModel::FFEngine1Progress(const TProgressInfo& info) {
    const int task = info.TaskIndex;
    if (task < 0 || task >= static_cast<int>(taskRows_.size()))
        return;
    const int r = taskRows_[static_cast<size_t>(task)];
    if (r < 0 || r >= RowCount())
        return;
    TJobRow& row = rows_[static_cast<size_t>(r)];
    if (info.TotalDuration > 0) {
        int64_t percent = info.CurrentDuration * 100 / info.TotalDuration;
        // The last packets may run past the expected length; the bar holds 0-100.
        if (percent > 100)
            percent = 100;
        if (percent < 0)
            percent = 0;
        row.Progress = static_cast<int>(percent);
    }
    row.CurrentTime = std::to_string(info.CurrentDuration / 1000000) + kSecondsSuffix;
    const bool started = row.Status == status_words::kReady;
    row.Status = status_words::kConverting;
    eta_.Progress(r, info.CurrentDuration, info.TotalDuration, TEtaEstimator::Clock::now());
    if (started)
        UpdateWaitingMedia();
    NotifyRow(r);
}

void TWorkbenchModel::FFEngine1Terminate(const TTerminateInfo& info) {
    if (info.TaskIndex >= 0 && info.Finished &&
        info.TaskIndex < static_cast<int>(taskRows_.size())) {
        const int r = taskRows_[static_cast<size_t>(info.TaskIndex)];
        if (r >= 0 && r < RowCount()) {
            rows_[static_cast<size_t>(r)].Progress = 100;
            rows_[static_cast<size_t>(r)].Status = status_words::kDone;
            NotifyRow(r);
        }
    }
    if (info.Exception && info.TaskIndex >= 0 &&
        info.TaskIndex < static_cast<int>(taskRows_.size())) {
        const int r = taskRows_[static_cast<size_t>(info.TaskIndex)];
        if (r >= 0 && r < static_cast<int>(rowFailed_.size()))
            rowFailed_[static_cast<size_t>(r)] = true;
        // The box shows the job's words only ("Cannot get resampling context"); in a batch the
        // log says which file they are about.
        if (r >= 0 && r < RowCount()) {
            Log3(rows_[static_cast<size_t>(r)].SourceFile + ": " + info.ExceptionMsg);
            // A task that failed is not converting any more: leaving "转换中..." on its row
            // would show a dead conversion as running. It reads as stopped.
            const std::string& status = rows_[static_cast<size_t>(r)].Status;
            if (status == status_words::kConverting || status == status_words::kPaused)
                SetRowStatus(r, status_words::kStopped);
        }
    }
    if (info.TaskIndex >= 0 && info.TaskIndex < static_cast<int>(taskRows_.size())) {
        eta_.RowEnded(taskRows_[static_cast<size_t>(info.TaskIndex)], TEtaEstimator::Clock::now());
        UpdateWaitingMedia();
    }
    // A finished row leaves the saved queue as it finishes: its output is on disk.
    if (info.TaskIndex >= 0)
        SaveQueue();
    if (info.Exception)
        ui_.ShowMessage({info.ExceptionMsg, kAppTitle}, TMessageIcon::miWarning);
    if (info.TaskIndex < 0)
        EndOfRun();
}

void TWorkbenchModel::EndOfRun() {
    EnterState(rows_.empty() ? TRunState::rsEmpty : TRunState::rsReady);
    if (!runStopped_) {
        // The selected row shows "完成" — but never a row whose task failed or that had no task:
        // that would report a failure as success.
        const int r = selectedRow_;
        if (r >= 0 && r < RowCount() && r < static_cast<int>(rowFailed_.size()) &&
            !rowFailed_[static_cast<size_t>(r)])
            SetRowStatus(r, status_words::kDone);
    } else {
        for (int r = 0; r < RowCount(); ++r) {
            const std::string& status = rows_[static_cast<size_t>(r)].Status;
            if (status == status_words::kConverting || status == status_words::kPaused)
                SetRowStatus(r, status_words::kStopped);
        }
    }
    try {
        engine_.ClearTasks();
    } catch (const std::exception& e) {
        Log3(e.what());
    }
    // A run that ended while paused must not leave "转换" resuming a run that is gone.
    runPaused_ = false;
    runInProgress_ = false;
    eta_.Stop();
    SaveQueue();
    switch (runSettings_.CompletionAction) {
    case 1:
        platform_.PowerOff();
        break;
    case 2:
        platform_.OpenFolder(outputDir_);
        break;
    default:
        break;
    }
    controls_.Browse = true;
    NotifyControls();
    if (view_) {
        int converted = 0;
        int failed = 0;
        for (int r = 0; r < RowCount(); ++r) {
            if (r < static_cast<int>(rowFailed_.size()) && rowFailed_[static_cast<size_t>(r)])
                ++failed;
            else if (rows_[static_cast<size_t>(r)].Status == status_words::kDone)
                ++converted;
        }
        view_->RunEnded(converted, failed);
    }
}

int64_t TWorkbenchModel::RowMediaUs(int row) const {
    const auto s = static_cast<size_t>(row);
    int64_t media = rows_[s].DurationUs;
    const int64_t start = slots_.SlotInputs[s].StartTime;
    if (start != AV_NOPTS_VALUE && start > 0)
        media -= start;
    const int64_t limit = slots_.SlotOutputs[s].RecordingTime;
    if (limit != AV_NOPTS_VALUE && limit > 0 && limit < media)
        media = limit;
    return media > 0 ? media : 0;
}

void TWorkbenchModel::UpdateWaitingMedia() {
    int64_t waiting = 0;
    for (size_t k = 0; k < taskRows_.size(); ++k) {
        const int r = taskRows_[k];
        if (r >= 0 && r < RowCount() && !eta_.Seen(r))
            waiting += RowMediaUs(r);
    }
    eta_.SetWaitingUs(waiting);
}

std::optional<TEtaEstimator::TRange> TWorkbenchModel::TimeLeft() const {
    if (!runInProgress_)
        return std::nullopt;
    return eta_.Estimate(TEtaEstimator::Clock::now());
}

std::string TWorkbenchModel::TimeLeftText() const {
    const auto range = TimeLeft();
    return range ? TEtaEstimator::Text(*range) : std::string();
}
