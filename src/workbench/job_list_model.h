#pragma once

#include "job_row.h"

#include <QAbstractTableModel>
#include <QTimer>
#include <vector>

// The job list `ListView1` as a table for the view and for accessibility: seven columns, one row
// per row of the workbench model, the cells' texts as the rows hold them (column 5 is the integer
// percentage, or empty). Row changes during a run are coalesced: a changed row is marked and the
// view learns of all marked rows at most every `kFlushIntervalMs`, so a busy run repaints the
// list at most ten times a second whatever the number of progress events.
class TJobListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kFlushIntervalMs = 100;
    // Raw progress (-1 while empty) of column 5 for the progress painter.
    static constexpr int ProgressRole = Qt::UserRole + 1;

    explicit TJobListModel(const std::vector<TJobRow>& rows, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Row `row` changed: shown at the next flush.
    void MarkRow(int row);
    // Rows were added, removed or moved: the view is rebuilt at once (pending marks included).
    void Rebuild();
    // Shows the marked rows now.
    void Flush();
    // How many times the view was told of changed rows (for the benchmark's repaint rate).
    int FlushCount() const { return flushCount_; }

private:
    const std::vector<TJobRow>& rows_;
    QTimer flushTimer_;
    int dirtyFirst_ = -1;
    int dirtyLast_ = -1;
    int shownRows_ = 0;
    int flushCount_ = 0;
};
