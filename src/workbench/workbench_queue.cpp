// The saved queue: the list written after every change and brought back at start-up.

#include "workbench_model.h"

#include "probe_records.h"

int64_t TWorkbenchModel::ProbedDurationUs() {
    TFileStreamInfo info;
    engine_.Probe()->GetFileStreamInfo(info);
    return info.Duration > 0 ? info.Duration : 0;
}

void TWorkbenchModel::SaveQueue() {
    if (queueFile_.empty())
        return;
    std::vector<TSavedRow> saved;
    for (int r = 0; r < RowCount(); ++r) {
        const TJobRow& row = rows_[static_cast<size_t>(r)];
        // A finished row's output is on disk; a run converts every listed row, so bringing it
        // back would convert it again.
        if (row.Status == status_words::kDone)
            continue;
        const auto s = static_cast<size_t>(r);
        saved.push_back({slots_.SlotInputs[s], slots_.SlotOutputs[s], row.Status, row.DurationUs});
    }
    std::string error;
    if (!TQueueStore(queueFile_).Save(saved, error))
        ui_.LogLine("***转换列表未能保存: " + error);
}

int TWorkbenchModel::RestoreQueue() {
    if (queueFile_.empty() || RunInProgress())
        return 0;
    const TQueueLoad load = TQueueStore(queueFile_).Load();
    if (load.Kind == TQueueLoad::qlMovedAside) {
        ui_.LogLine("***转换列表文件已损坏: " + load.Message);
        return 0;
    }
    int restored = 0;
    for (const TSavedRow& saved : load.Rows) {
        if (saved.Status == status_words::kDone)
            continue;
        if (slots_.FindFreeSlot() < 0) {
            ui_.LogLine("***" + NoFreeSlotMessage().Text);
            break;
        }
        // Whatever it was doing when the program ended, the row waits for the next run.
        const int row = AppendRow(saved.Input, saved.Output);
        rows_[static_cast<size_t>(row)].DurationUs = saved.DurationUs;
        ++restored;
    }
    if (restored == 0)
        return 0;
    Renumber();
    EnableAfterAdd();
    ui_.LogLine("已恢复上次未完成的转换列表: " + std::to_string(restored) + "个文件");
    SaveQueue();
    return restored;
}
