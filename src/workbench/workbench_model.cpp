// The main window's model: start-up, adding files and list editing. Run control is in
// workbench_run.cpp.

#include "workbench_model.h"

#include "add_rules.h"
#include "main_thread_dispatcher.h"
#include "settings_file.h"
#include "text_values.h"

#include <filesystem>
#include <utility>

namespace {

namespace fs = std::filesystem;

// Only a regular file counts; folders and unreadable paths give false instead of throwing.
bool FileExists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::path(path), ec);
}

// "LibAV" in the folder of the executable.
std::string LibraryFolder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // If the executable's link cannot be read, the relative name is resolved against the working
    // directory.
    return ec ? std::string("LibAV") : (exe.parent_path() / "LibAV").string();
}

} // namespace

std::string TRunSettings::ThreadCountItemText(int item) {
    // Items are zero-based, so item 0 reads "1个文件".
    return std::to_string(item + 1) + "个文件";
}

TWorkbenchModel::TWorkbenchModel(IWorkbenchUi& ui, IWorkbenchPlatform& platform)
    : ui_(ui), platform_(platform) {
    // Progress comes on the main thread already; termination notices of threaded runs come on a
    // short-lived thread of their own and are handed over, in the order received.
    engine_.OnProgress = [this](TCustomFFEngine*, PProgressInfo info) {
        // Once the model is detached, engine callbacks are ignored.
        if (!detached_.load())
            FFEngine1Progress(*info);
    };
    engine_.OnTerminate = [this](TCustomFFEngine*, TTerminateInfo info) {
        if (detached_.load())
            return;
        RunInMainThread([this, info] {
            // detached_ is checked again on the main thread because the model may be detached
            // between posting and running.
            if (!detached_.load())
                FFEngine1Terminate(info);
        });
    };
    pending_.PendingOutputFile.clear();
    runPaused_ = false;
    InitSlots();
    TIniFile ini = settings::SystemIni();
    // The output folder is read, and created or defaulted, once at construction.
    outputDir_ = settings::LoadOutputDir(ini);
    runSettings_ = TRunSettings{};
    // At start-up the list group's move buttons are available, the others are not.
    state_ = TRunState::rsEmpty;
    controls_ = TWorkbenchControls{};
    listBusy_ = false;
}

TWorkbenchModel::~TWorkbenchModel() {
    CloseQuery();
}

TUserMessage TWorkbenchModel::NoFreeSlotMessage() {
    // The limit in the text follows TSlotTable::MaxSlots, 501.
    return {"转换列表已满：清空列表之前最多只能添加" + std::to_string(TSlotTable::MaxSlots) +
                "个文件，请先清空列表！",
            "提示"};
}

TUserMessage TWorkbenchModel::OverwritesSourceMessage(const std::string& source) {
    return {"输出文件与源文件是同一个文件，不能覆盖源文件！" + source, "提示"};
}

// ---- adding ---------------------------------------------------------------------------------

bool TWorkbenchModel::LibraryCheck() {
    if (engine_.LibrariesLoaded())
        return true;
    // Libraries load from the executable's LibAV folder on the first add only; a failure is logged
    // and the add stops there.
    if (engine_.LoadLibraries(LibraryFolder()))
        return true;
    ui_.LogLine(engine_.LastError());
    return false;
}

bool TWorkbenchModel::CheckFreeSlot() {
    if (slots_.FindFreeSlot() >= 0)
        return true;
    ui_.ShowMessage(NoFreeSlotMessage(), TMessageIcon::miInformation);
    return false;
}

void TWorkbenchModel::Log3(const std::string& text) {
    ui_.LogLine("");
    ui_.LogLine(text);
    ui_.LogLine("");
}

void TWorkbenchModel::ProbeFailed(const std::string& source) {
    Log3("***文件打开失败 " + engine_.Probe()->LastErrMsg());
    ui_.ShowMessage({"无法识别的音频或视频文件！" + source, "提示"}, TMessageIcon::miInformation);
}

int TWorkbenchModel::AppendRow(const TInputOptions& input, const TOutputOptions& output) {
    // Callers must have checked for a free slot. Released slots sit past every used and free one,
    // so the lowest free slot equals the new row's index, which keeps rows_, the slots and
    // runOutputs_ aligned.
    const int slot = slots_.FindFreeSlot();
    rows_.push_back(add_rules::RowFor(input.FileName, output.FileName));
    slots_.TakeSlot(slot, input, output);
    runOutputs_.resize(rows_.size());
    NotifyList();
    return RowCount() - 1;
}

bool TWorkbenchModel::OutputNameTaken(const std::string& path) const {
    if (add_rules::NameExists(path))
        return true;
    // A waiting row's output is not on disk yet, but its name is given.
    for (int i = 0; i < TSlotTable::MaxSlots; ++i) {
        const auto s = static_cast<size_t>(i);
        // Only full slots are checked, so output names of removed rows can be given again.
        if (slots_.SlotState[s] == TSlotTable::kFull && slots_.SlotOutputs[s].FileName == path)
            return true;
    }
    return false;
}

void TWorkbenchModel::Renumber() {
    for (size_t k = 0; k < rows_.size(); ++k)
        rows_[k].Caption = std::to_string(k + 1);
    NotifyList();
}

void TWorkbenchModel::EnableAfterAdd() {
    EnterState(TRunState::rsReady);
}

void TWorkbenchModel::AddOneFile() {
    // The pending settings are reset first so nothing from an earlier add carries into this one.
    ResetPendingSettings();
    if (!LibraryCheck())
        return;
    // Every slot used since the last clearing: refused before anything changes.
    if (!CheckFreeSlot())
        return;
    const std::optional<std::string> chosen = ui_.ChooseOneFile();
    if (!chosen || !FileExists(*chosen))
        return;
    sourceFile_ = *chosen;
    // True marks a single-file add, which lets the option window accept a range.
    if (!ui_.ShowCatalog({sourceFile_, outputDir_, true, &pending_}))
        return;

    TInputOptions input = add_rules::InputRecordFor(sourceFile_);
    TAVProbe* probe = engine_.Probe();
    if (!probe->LoadFile(sourceFile_, "")) {
        ProbeFailed(sourceFile_);
        return;
    }
    // The duration is read while the probe still has the file open.
    const int64_t duration = ProbedDurationUs();
    probe->CloseFile();
    // The trim range's start becomes the input's start time.
    input.StartTime = add_rules::RangeStartUs(pending_);

    int task = -1;
    try {
        // The engine can refuse with a negative task number or by throwing; both are logged and
        // end the add.
        task = engine_.AddTask(input.FileName, &input);
    } catch (const std::exception& e) {
        Log3(std::string("***打开文件失败: ") + e.what());
        return;
    }
    if (task < 0) {
        Log3("***打开文件失败: " + engine_.LastError());
        return;
    }
    previewFile_ = input.FileName;

    TOutputOptions output;
    // The name chosen in the option window is made unique against disk and waiting rows, and
    // written back so the later rules work with the final name.
    output.FileName =
        add_rules::UniqueOutputName(pending_.PendingOutputFile, AutoRename(),
                                    [this](const std::string& p) { return OutputNameTaken(p); });
    pending_.PendingOutputFile = output.FileName;
    add_rules::ApplyPendingSettings(pending_, output);
    add_rules::ApplyRangeRule(pending_, output);

    // Opening the output truncates it: a source must never be its own output.
    if (add_rules::SameFile(output.FileName, sourceFile_)) {
        // Each refusal from here on removes the engine task first, so the engine is left with no
        // task that has no row.
        engine_.RemoveTask(task);
        const TUserMessage message = OverwritesSourceMessage(sourceFile_);
        Log3(message.Text);
        ui_.ShowMessage(message, TMessageIcon::miInformation);
        return;
    }
    bool accepted = false;
    std::string reason;
    try {
        accepted = engine_.SetOutputFile(task, output.FileName, &output);
        reason = engine_.LastError();
    } catch (const std::exception& e) {
        reason = e.what();
    }
    if (!accepted) {
        engine_.RemoveTask(task);
        Log3("***不能进行正常转换: " + reason);
        return;
    }

    const int row = AppendRow(input, output);
    // The duration is stored after AppendRow because the row record is built there.
    rows_[static_cast<size_t>(row)].DurationUs = duration;
    Renumber();
    SelectRow(row);
    Log3("装入成功.");
    EnableAfterAdd();
    // Saved last, once the row, its slot and the controls are all updated.
    SaveQueue();
}

void TWorkbenchModel::AddManyFiles() {
    ResetPendingSettings();
    if (!LibraryCheck())
        return;
    if (!CheckFreeSlot())
        return;
    const std::optional<std::vector<std::string>> chosen = ui_.ChooseManyFiles();
    if (!chosen)
        return;
    // The dialog's list is walked from its last file to its first.
    AddFileList(std::vector<std::string>(chosen->rbegin(), chosen->rend()));
}

void TWorkbenchModel::AddGivenFiles(const std::vector<std::string>& files) {
    ResetPendingSettings();
    if (!LibraryCheck())
        return;
    if (!CheckFreeSlot())
        return;
    // An empty list is refused only after the library and slot checks, which may already have
    // logged or shown a message.
    if (files.empty())
        return;
    AddFileList(files);
}

void TWorkbenchModel::AddFileList(const std::vector<std::string>& files) {
    // One catalogue session sets the format for every file; false marks a multi-file add, so no
    // range is offered.
    if (!ui_.ShowCatalog({sourceFile_, outputDir_, false, &pending_}))
        return;
    // Only the extension of the window's output name is kept; each file keeps its own stem in the
    // output folder, so clip.avi with .mp4 chosen becomes <output folder>/clip.mp4 before being
    // made unique.
    const std::string ext = add_rules::ExtractFileExt(pending_.PendingOutputFile);

    bool walkEnded = false;
    for (const std::string& file : files) {
        // A file that has vanished ends the whole walk, while a file the probe cannot read is
        // skipped and the walk goes on.
        if (!FileExists(file)) {
            walkEnded = true;
            break;
        }
        sourceFile_ = file;
        TInputOptions input = add_rules::InputRecordFor(file);
        TAVProbe* probe = engine_.Probe();
        if (!probe->LoadFile(file, "")) {
            ProbeFailed(file);
            continue;
        }
        const int64_t duration = ProbedDurationUs();
        probe->CloseFile();
        // The slot check is repeated for each file because the list can fill partway through the
        // walk.
        if (slots_.FindFreeSlot() < 0) {
            ui_.ShowMessage(NoFreeSlotMessage(), TMessageIcon::miInformation);
            walkEnded = true;
            break;
        }
        int task = -1;
        try {
            task = engine_.AddTask(input.FileName, &input);
        } catch (const std::exception& e) {
            Log3(std::string("***打开文件失败: ") + e.what());
            walkEnded = true;
            break;
        }
        if (task < 0) {
            Log3("***打开文件失败: " + engine_.LastError());
            walkEnded = true;
            break;
        }

        TOutputOptions output;
        const std::string name = add_rules::ExtractFileName(file);
        const std::string stem =
            name.substr(0, name.size() - add_rules::ExtractFileExt(name).size());
        output.FileName = add_rules::UniqueOutputName(
            JoinFolder(outputDir_, stem + ext), AutoRename(),
            [this](const std::string& p) { return OutputNameTaken(p); });
        add_rules::ApplyPendingSettings(pending_, output);

        if (add_rules::SameFile(output.FileName, file)) {
            engine_.RemoveTask(task);
            const TUserMessage message = OverwritesSourceMessage(file);
            Log3(message.Text);
            ui_.ShowMessage(message, TMessageIcon::miInformation);
            continue;
        }
        bool accepted = false;
        std::string reason;
        try {
            accepted = engine_.SetOutputFile(task, output.FileName, &output);
            reason = engine_.LastError();
        } catch (const std::exception& e) {
            reason = e.what();
        }
        if (!accepted) {
            engine_.RemoveTask(task);
            Log3("***不能进行正常转换: " + reason);
        }
        // Multi-file adds carry no range, so every input starts at zero.
        input.StartTime = 0;
        const int row = AppendRow(input, output);
        rows_[static_cast<size_t>(row)].DurationUs = duration;
        Log3("装入成功.");
        // Entering Ready after each row keeps the controls current even when a later file ends the
        // walk.
        EnableAfterAdd();
    }
    // Rows added before a walk ended early get their numbers too.
    Renumber();
    // Only a walk that reached its end selects the last row, which also starts its preview.
    if (!walkEnded && !rows_.empty())
        SelectRow(RowCount() - 1);
    SaveQueue();
}

// ---- settings group and list editing --------------------------------------------------------

void TWorkbenchModel::SetOutputDir(const std::string& folder, bool save) {
    outputDir_ = folder;
    // With save false the folder is used for this session only.
    if (!save)
        return;
    TIniFile ini = settings::SystemIni();
    // SaveOutputDir writes nothing when the folder does not exist.
    settings::SaveOutputDir(ini, outputDir_);
}

void TWorkbenchModel::SelectRow(int row) {
    // Any index out of range, -1 included, clears the selection.
    if (row < 0 || row >= RowCount()) {
        // A click that leaves no row selected closes the preview.
        selectedRow_ = -1;
        if (!listBusy_)
            ui_.StopPreview();
        return;
    }
    selectedRow_ = row;
    // Remove becomes available only while the engine is not working.
    if (!engine_.Working()) {
        controls_.Remove = true;
        controls_.ListRemove = true;
        NotifyControls();
    }
    previewFile_ = rows_[static_cast<size_t>(row)].SourceFile;
    // listBusy_ keeps list edits that select rows as they go from starting or stopping the
    // preview.
    if (!listBusy_)
        ui_.StartPreview(previewFile_);
}

void TWorkbenchModel::RemoveSelected() {
    if (RunInProgress())
        return;
    if (selectedRow_ < 0 || selectedRow_ >= RowCount()) {
        ui_.ShowMessage({"请先选择您需要删除的项目！", "提示"}, TMessageIcon::miInformation);
        return;
    }
    // listBusy_ keeps selection changes during the removal from touching the preview.
    listBusy_ = true;
    ui_.StopPreview();
    const int r = selectedRow_;
    try {
        // The engine task is removed only for a row still Ready while the engine holds at least
        // one task per row; an engine error is logged and the row is removed anyway.
        if (rows_[static_cast<size_t>(r)].Status == status_words::kReady &&
            engine_.TaskCount() >= RowCount())
            engine_.RemoveTask(r);
    } catch (const std::exception& e) {
        Log3(e.what());
    }
    // The row, its run output and its slot are dropped at the same index so all three stay
    // aligned.
    rows_.erase(rows_.begin() + r);
    if (r < static_cast<int>(runOutputs_.size()))
        runOutputs_.erase(runOutputs_.begin() + r);
    slots_.ReleaseSlot(r);
    selectedRow_ = -1;
    Renumber();
    // Removing the last row returns to Empty, otherwise to Ready.
    if (rows_.empty()) {
        EnterState(TRunState::rsEmpty);
    } else {
        EnterState(TRunState::rsReady);
    }
    // Nothing is selected until the user selects again.
    controls_.Remove = false;
    controls_.ListRemove = false;
    NotifyControls();
    listBusy_ = false;
    ui_.StopPreview();
    SaveQueue();
}

void TWorkbenchModel::ClearList() {
    if (RunInProgress())
        return;
    ResetPendingSettings();
    // Engine tasks go first: if clearing them throws, the message is shown and the list is left as
    // it was.
    try {
        engine_.ClearTasks();
    } catch (const std::exception& e) {
        ui_.ShowMessage({e.what(), "KaleonDAT格式转换器"}, TMessageIcon::miWarning);
        return;
    }
    ui_.StopPreview();
    rows_.clear();
    runOutputs_.clear();
    selectedRow_ = -1;
    NotifyList();
    EnterState(TRunState::rsEmpty);
    // All slots, released ones included, become free again, which lifts the limit on adds.
    InitSlots();
    SaveQueue();
}

void TWorkbenchModel::MoveUp() {
    // listBusy_ is held for the whole move so the SelectRow call below does not restart the
    // preview.
    listBusy_ = true;
    const int r = selectedRow_;
    if (!RunInProgress() && r > 0 && r < RowCount()) {
        std::swap(rows_[static_cast<size_t>(r)], rows_[static_cast<size_t>(r - 1)]);
        if (r < static_cast<int>(runOutputs_.size()))
            std::swap(runOutputs_[static_cast<size_t>(r)], runOutputs_[static_cast<size_t>(r - 1)]);
        SelectRow(r - 1);
        slots_.ExchangeSlots(r, r - 1);
        Renumber();
        SaveQueue();
    }
    listBusy_ = false;
}

void TWorkbenchModel::MoveDown() {
    listBusy_ = true;
    const int r = selectedRow_;
    // The bound is r + 1 so the last row cannot move down.
    if (!RunInProgress() && r >= 0 && r + 1 < RowCount()) {
        std::swap(rows_[static_cast<size_t>(r)], rows_[static_cast<size_t>(r + 1)]);
        if (r + 1 < static_cast<int>(runOutputs_.size()))
            std::swap(runOutputs_[static_cast<size_t>(r)], runOutputs_[static_cast<size_t>(r + 1)]);
        SelectRow(r + 1);
        slots_.ExchangeSlots(r, r + 1);
        Renumber();
        SaveQueue();
    }
    listBusy_ = false;
}

// ---- notifications --------------------------------------------------------------------------

void TWorkbenchModel::NotifyRow(int row) {
    if (view_)
        view_->RowChanged(row);
}

void TWorkbenchModel::NotifyList() {
    if (view_)
        view_->ListChanged();
}

void TWorkbenchModel::NotifyControls() {
    if (view_)
        view_->ControlsChanged();
}

void TWorkbenchModel::EnterState(TRunState state) {
    // The current controls are passed in so the stopping state can keep Start and Pause as they
    // were.
    controls_ = ControlsFor(state, controls_);
    state_ = state;
    NotifyControls();
}
