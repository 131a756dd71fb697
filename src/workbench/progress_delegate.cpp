/*
 * Paints the job list's progress cells. A column 5 cell with a non-negative ProgressRole value is
 * drawn as its item background followed by a styled progress bar showing the percentage. Every
 * other cell is painted the usual way.
 */
#include "progress_delegate.h"

#include "job_list_model.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionProgressBar>
#include <algorithm>

TProgressDelegate::TProgressDelegate(QWidget* list)
    : QStyledItemDelegate(list), bar_(new QProgressBar(list)) {
    bar_->setObjectName("ListProgressBar");
    bar_->hide();
}

void TProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const QVariant progress = index.data(TJobListModel::ProgressRole);
    // A missing or negative progress value means no bar; the cell is painted as plain text.
    if (index.column() != 5 || !progress.isValid() || progress.toInt() < 0) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The row's selection background first, then the bar inside a small margin.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // The text is cleared so the cell's own text is not drawn under the bar.
    background.text.clear();
    const QWidget* list = option.widget;
    QStyle* style = list ? list->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, list);

    QStyleOptionProgressBar bar;
    // The palette, state and font are taken from the hidden bar, so style sheet rules for progress
    // bars apply.
    bar.initFrom(bar_);
    bar.rect = option.rect.adjusted(2, 2, -2, -2);
    bar.minimum = 0;
    bar.maximum = 100;
    // Out-of-range values are clamped: 150 is drawn as "100%".
    bar.progress = std::clamp(progress.toInt(), 0, 100);
    bar.text = QString::number(bar.progress) + "%";
    bar.textVisible = true;
    bar.textAlignment = Qt::AlignCenter;
    bar.state |= QStyle::State_Horizontal;
    bar_->style()->drawControl(QStyle::CE_ProgressBar, &bar, painter, bar_);
}
