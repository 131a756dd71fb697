#pragma once

#include "job_row.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QTimer>
#include <memory>
#include <vector>

class TThumbnailMaker;
struct TThumbnail;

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

    // The size of the first-picture thumbnails beside the file names.
    static constexpr int kThumbWidth = 32;
    static constexpr int kThumbHeight = 24;

    explicit TJobListModel(const std::vector<TJobRow>& rows, QObject* parent = nullptr);
    ~TJobListModel() override;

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

    // True once the thumbnail of `sourceFile` arrived (or the file was found to have none).
    bool HasThumbnail(const QString& sourceFile) const { return thumbs_.contains(sourceFile); }

private:
    // Asks for the thumbnails of rows whose source has none yet.
    void RequestThumbnails();
    void ThumbnailReady(const QString& sourceFile, const QIcon& icon);

    const std::vector<TJobRow>& rows_;
    // Made on a thread of the maker's; the icons arrive on the GUI thread.
    std::unique_ptr<TThumbnailMaker> thumbMaker_;
    QHash<QString, QIcon> thumbs_;
    QHash<QString, bool> thumbAsked_;
    QTimer flushTimer_;
    int dirtyFirst_ = -1;
    int dirtyLast_ = -1;
    int shownRows_ = 0;
    int flushCount_ = 0;
};
