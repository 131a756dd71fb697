#pragma once

#include <QProgressBar>
#include <QStyledItemDelegate>

// Paints column 5 of the job list as a progress bar holding the row's integer percentage; the
// other columns and an empty progress cell are painted as usual. The bar is drawn through the
// style with a hidden QProgressBar as the styled widget, so the skins' style sheets reach it.
class TProgressDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TProgressDelegate(QWidget* list);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    // Never shown, owned by the list: it carries the style sheet rules of a progress bar.
    QProgressBar* bar_;
};
