/*
 * Presents a job-row vector owned elsewhere (held by reference) as a seven-column Qt table, with
 * batched repaint notices and thumbnails made off the GUI thread. A changed row goes through
 * MarkRow, which widens a dirty range and starts a single-shot timer; Flush then emits one
 * dataChanged for that range. Rebuild resets the model, syncs shownRows_ to the vector and drops
 * pending marks. Thumbnails are requested only from Rebuild. Each result comes back through the
 * maker's callback, is queued to the GUI thread as an icon, and reaches ThumbnailReady, which
 * stores it and marks every shown row with that source file.
 */
#include "job_list_model.h"

#include "thumbnail_maker.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QStyle>

// The vector must outlive this model, since rows_ is a reference; shownRows_ starts at its current
// size, so the view first sees every row present now.
TJobListModel::TJobListModel(const std::vector<TJobRow>& rows, QObject* parent)
    : QAbstractTableModel(parent), rows_(rows), shownRows_(static_cast<int>(rows.size())) {
    // MarkRow starts the timer only when it is idle, so the first mark of a burst fixes the flush
    // time: marks at 0, 30 and 90 ms all show at the 100 ms flush.
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(kFlushIntervalMs);
    connect(&flushTimer_, &QTimer::timeout, this, &TJobListModel::Flush);
    thumbMaker_ = std::make_unique<TThumbnailMaker>(
        [this](uint64_t, const TThumbnail& thumbnail) {
            // On the maker's thread: only the picture is made here; icons belong to the GUI.
            QImage image;
            if (!thumbnail.Failed)
                image = QImage(thumbnail.Rgb.data(), thumbnail.Width, thumbnail.Height,
                               thumbnail.Width * 3, QImage::Format_RGB888)
                            .copy();
            const bool audio = thumbnail.AudioOnly;
            const QString file = QString::fromStdString(thumbnail.SourceFile);
            // Queued to this object's (GUI) thread with copies of image, flag and name, so nothing
            // refers to the maker's thumbnail once this callback returns.
            QMetaObject::invokeMethod(
                this,
                [this, image, audio, file] {
                    // A failed thumbnail of a non-audio file leaves a null icon; it is still
                    // stored, so HasThumbnail turns true and data shows no decoration.
                    QIcon icon;
                    if (!image.isNull())
                        icon = QIcon(QPixmap::fromImage(image));
                    else if (audio)
                        icon = QIcon::fromTheme(
                            "audio-x-generic",
                            QApplication::style()->standardIcon(QStyle::SP_MediaVolume));
                    ThumbnailReady(file, icon);
                },
                Qt::QueuedConnection);
        },
        kThumbWidth, kThumbHeight);
}

TJobListModel::~TJobListModel() {
    // Joins the maker's thread before the model goes: no picture arrives for a gone model.
    thumbMaker_.reset();
}

void TJobListModel::RequestThumbnails() {
    for (const TJobRow& row : rows_) {
        const QString file = QString::fromStdString(row.SourceFile);
        // Keyed by source file, so a file listed twice, or seen again after another Rebuild, is
        // asked for once, and a failed file is never asked again.
        if (thumbAsked_.contains(file))
            continue;
        thumbAsked_.insert(file, true);
        thumbMaker_->Request(0, row.SourceFile);
    }
}

void TJobListModel::ThumbnailReady(const QString& sourceFile, const QIcon& icon) {
    thumbs_.insert(sourceFile, icon);
    // Both bounds apply because the vector may have grown or shrunk since the view was last told
    // of its size.
    for (int r = 0; r < shownRows_ && r < static_cast<int>(rows_.size()); ++r)
        if (QString::fromStdString(rows_[static_cast<size_t>(r)].SourceFile) == sourceFile)
            MarkRow(r);
}

int TJobListModel::rowCount(const QModelIndex& parent) const {
    // The count the view was last told of: between a change of the rows and Rebuild the view
    // must not see rows it has not been told of.
    return parent.isValid() ? 0 : shownRows_;
}

int TJobListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 7;
}

QVariant TJobListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()) ||
        index.row() >= shownRows_)
        return {};
    const TJobRow& row = rows_[static_cast<size_t>(index.row())];
    // Only column 5 answers ProgressRole; the painter gets -1 for an empty cell.
    if (role == ProgressRole)
        return index.column() == 5 ? QVariant(row.Progress) : QVariant();
    if (role == Qt::DecorationRole) {
        if (index.column() != 1)
            return {};
        const auto it = thumbs_.find(QString::fromStdString(row.SourceFile));
        return it == thumbs_.end() || it->isNull() ? QVariant() : QVariant(*it);
    }
    if (role == Qt::TextAlignmentRole && (index.column() == 0 || index.column() == 5))
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole)
        return {};
    // The tooltip is only on the file column, whose text is elided on the left in the view.
    if (role == Qt::ToolTipRole && index.column() != 1)
        return {};
    switch (index.column()) {
    case 0:
        return QString::fromStdString(row.Caption);
    case 1:
        return QString::fromStdString(row.SourceFile);
    case 2:
        return QString::fromStdString(row.SourceExt);
    case 3:
        return QString::fromStdString(row.TargetExt);
    case 4:
        return QString::fromStdString(row.CurrentTime);
    case 5:
        return row.Progress < 0 ? QString() : QString::number(row.Progress);
    case 6:
        return QString::fromStdString(row.Status);
    default:
        return {};
    }
}

QVariant TJobListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= 7)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return QString::fromUtf8(kJobListColumns[section]);
    return {};
}

void TJobListModel::MarkRow(int row) {
    if (row < 0 || row >= shownRows_)
        return;
    // The range is one span, so marking row 5 then row 2 repaints rows 2 through 5, the unmarked
    // rows between included.
    dirtyFirst_ = dirtyFirst_ < 0 ? row : std::min(dirtyFirst_, row);
    dirtyLast_ = std::max(dirtyLast_, row);
    if (!flushTimer_.isActive())
        flushTimer_.start();
}

void TJobListModel::Rebuild() {
    beginResetModel();
    shownRows_ = static_cast<int>(rows_.size());
    dirtyFirst_ = dirtyLast_ = -1;
    flushTimer_.stop();
    endResetModel();
    RequestThumbnails();
}

void TJobListModel::Flush() {
    flushTimer_.stop();
    if (dirtyFirst_ < 0)
        return;
    const int first = dirtyFirst_;
    // Clamped to the rows the view knows; an empty result clears the marks without telling the
    // view.
    const int last = std::min(dirtyLast_, shownRows_ - 1);
    dirtyFirst_ = dirtyLast_ = -1;
    if (last < first)
        return;
    // Counts only the emits that reach the view, not timer firings or empty flushes.
    ++flushCount_;
    emit dataChanged(index(first, 0), index(last, 6));
}
