#pragma once

#include "eta_estimator.h"
#include "ff_engine.h"
#include "job_row.h"
#include "pending_output_settings.h"
#include "queue_store.h"
#include "run_controls.h"
#include "slot_table.h"
#include "workbench_ui.h"

#include <atomic>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The run combos of the settings group: item indexes, defaults as the window sets them at start.
struct TRunSettings {
    int CompletionAction = 2; // "全部文件转换完毕后："
    int OverwriteMode = 0;    // "如果输出文件存在："
    int CpuPriority = 3;      // "CPU占用率修改项目：" (hidden)
    int ThreadCountItem = 0; // "同时进行转换的文件个数：" (hidden): item i means i+1 files

    static constexpr const char* kCompletionItems[3] = {"无任何操作", "直接关闭计算机",
                                                        "打开文件夹查看转换的文件"};
    static constexpr const char* kOverwriteItems[2] = {"自动生成相应的新文件名", "直接覆盖该文件"};
    static constexpr const char* kCpuItems[4] = {"闲置时进行", "CPU占用最低", "CPU占用一般",
                                                 "正常转换"};
    // "1个文件" ... "10个文件".
    static std::string ThreadCountItemText(int item);
};

// The main window's model: the job list and its slots, the pending output settings, adding
// files, list editing and run control, driven by the window (or the command line) and by the
// engine's events. Everything here runs on the main thread; engine events that arrive on other
// threads are handed over to it before they touch the model.
class TWorkbenchModel {
public:
    // Window creation: slots freed, the output folder read from the settings file, run combos at
    // their defaults, the engine's events attached.
    TWorkbenchModel(IWorkbenchUi& ui, IWorkbenchPlatform& platform);
    // Detaches the engine's handlers and stops a run with waiting, as closing the window does.
    ~TWorkbenchModel();
    TWorkbenchModel(const TWorkbenchModel&) = delete;
    TWorkbenchModel& operator=(const TWorkbenchModel&) = delete;

    void SetView(IWorkbenchView* view) { view_ = view; }

    // ---- adding -----------------------------------------------------------------------------
    void AddOneFile();
    void AddManyFiles();
    // Files given on the command line or dropped on the list: added as "添加多个视频文件" adds
    // them (one catalogue choice for all), but in the order given, so the first file becomes the
    // first new row.
    void AddGivenFiles(const std::vector<std::string>& files);

    // ---- the saved queue ------------------------------------------------------------------------
    // From now on the list is saved to `path` after every change of it ("" turns saving off).
    void UseQueueFile(const std::string& path) { queueFile_ = path; }
    const std::string& QueueFile() const { return queueFile_; }
    // Start-up: the rows of the saved queue that had not finished come back "准备", in their
    // order, with their records; one log line says how many. A damaged file is moved aside with
    // a log line. Returns the number of rows restored.
    int RestoreQueue();

    // ---- settings group and list editing ------------------------------------------------------
    // "浏览..." confirmed with `folder`: shown, used and (with `save`) saved.
    void SetOutputDir(const std::string& folder, bool save = true);
    void RemoveSelected();
    void ClearList();
    void MoveUp();
    void MoveDown();
    // A selection change of the list (-1: none).
    void SelectRow(int row);

    // ---- run control --------------------------------------------------------------------------
    // "转换": starts a run, or resumes a paused one.
    void StartClick();
    void PauseClick();
    // "停止": asks first; a confirmed stop ends the run through the final termination event.
    void StopClick();
    // Closing the window: handlers detached, running tasks stopped with waiting.
    void CloseQuery();

    // The engine's events, on the main thread.
    void FFEngine1Progress(const TProgressInfo& info);
    void FFEngine1Terminate(const TTerminateInfo& info);

    // ---- state ------------------------------------------------------------------------------
    const std::vector<TJobRow>& Rows() const { return rows_; }
    int RowCount() const { return static_cast<int>(rows_.size()); }
    int SelectedRow() const { return selectedRow_; }
    TSlotTable& Slots() { return slots_; }
    const TSlotTable& Slots() const { return slots_; }
    TPendingOutputSettings& Pending() { return pending_; }
    TRunSettings& RunSettings() { return runSettings_; }
    TFFEngine& Engine() { return engine_; }

    const std::string& SourceFile() const { return sourceFile_; }
    const std::string& OutputDir() const { return outputDir_; }
    const std::string& PreviewFile() const { return previewFile_; }
    // "YES"/"NO".
    const char* RunPaused() const { return runPaused_ ? "YES" : "NO"; }
    const char* RunStopped() const { return runStopped_ ? "YES" : "NO"; }
    bool ListBusy() const { return listBusy_; }

    TRunState State() const { return state_; }
    const TWorkbenchControls& Controls() const { return controls_; }
    // True from a start until the final termination event has been handled.
    bool RunInProgress() const;
    // The file the engine writes for row `row` in the current or last run ("" before any).
    std::string RunOutputFile(int row) const;
    // The whole run's remaining time while a run is in progress and its throughput is known.
    std::optional<TEtaEstimator::TRange> TimeLeft() const;
    // "剩余时间约 3分10秒 – 3分40秒", or "" when there is no estimate.
    std::string TimeLeftText() const;
    // The files a run started now would write, one per row in order: each row's stored name in
    // the output folder through the start rule, where a name given to an earlier row, or one in
    // `taken`, counts as an existing file. Every name handed out is added to `taken`, so that
    // successive lists of one batch never share a name either.
    std::vector<std::string> RunOutputNames(std::set<std::string>& taken) const;
    // The thread count the last start handed to StartTask.
    int LastThreadCount() const { return lastThreadCount_; }

    // Every pending setting back to its reset value (TrimMode is kept).
    void ResetPendingSettings() { pending_.Reset(); }
    void InitSlots() { slots_.InitSlots(); }

    // The message of a refused addition when every slot has been used since the last clearing.
    static TUserMessage NoFreeSlotMessage();
    // The message of an output that would be written over its own source.
    static TUserMessage OverwritesSourceMessage(const std::string& source);

private:
    bool LibraryCheck();
    bool CheckFreeSlot();
    // The catalogue, then the walk of the several-files add over `files` in walk order.
    void AddFileList(const std::vector<std::string>& files);
    // Adds the row and takes the slot; returns the new row index.
    int AppendRow(const TInputOptions& input, const TOutputOptions& output);
    void Renumber();
    // A name is taken by a file (or an output being written) or by a row of the list.
    bool OutputNameTaken(const std::string& path) const;
    void EnableAfterAdd();
    void Log3(const std::string& text);
    void ProbeFailed(const std::string& source);
    void EnterState(TRunState state);
    // Writes the rows that have not finished to the queue file, when there is one.
    void SaveQueue();
    // What row `row` has to convert: its length less the start of its range.
    int64_t RowMediaUs(int row) const;
    // The rows of the run that have not started yet, for the estimate.
    void UpdateWaitingMedia();
    // The source's length from the probe's open file (0 when unknown).
    int64_t ProbedDurationUs();
    void RebuildTasks();
    void StartRun();
    void EndOfRun();
    void SetRowStatus(int row, const char* status);
    void NotifyRow(int row);
    void NotifyList();
    void NotifyControls();
    bool AutoRename() const { return runSettings_.OverwriteMode == 0; }

    // Set before the engine goes away: its late events must not reach the model any more.
    std::atomic<bool> detached_{false};
    IWorkbenchUi& ui_;
    IWorkbenchPlatform& platform_;
    IWorkbenchView* view_ = nullptr;
    TFFEngine engine_;
    TSlotTable slots_;
    TPendingOutputSettings pending_;
    TRunSettings runSettings_;
    std::vector<TJobRow> rows_;
    std::vector<std::string> runOutputs_; // per row, the file written in this run
    std::vector<int> taskRows_;           // per engine task of this run, its row
    std::vector<bool> rowFailed_;         // per row: its task failed or it got none
    int selectedRow_ = -1;
    std::string sourceFile_;
    std::string outputDir_;
    std::string previewFile_;
    std::string queueFile_;
    TEtaEstimator eta_;
    bool runPaused_ = false;
    bool runStopped_ = false;
    bool listBusy_ = false;
    bool runInProgress_ = false;
    int lastThreadCount_ = 0;
    TRunState state_ = TRunState::rsEmpty;
    TWorkbenchControls controls_;
};
