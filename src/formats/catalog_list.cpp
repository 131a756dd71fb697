#include "catalog_list.h"

#include <QMouseEvent>

TCatalogList::TCatalogList(QWidget* parent) : QListWidget(parent) {
    setViewMode(QListView::IconMode);
    setIconSize(QSize(60, 60));
    // Room for a caption of up to three lines under each picture.
    setGridSize(QSize(124, 130));
    setWordWrap(true);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    // The chosen entry stays marked while the buttons have the focus.
    QPalette p = palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight,
               p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               p.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(p);
}

int TCatalogList::EntryAt(const QPoint& pos) const {
    const QModelIndex index = indexAt(pos);
    return index.isValid() ? index.row() : -1;
}

void TCatalogList::mouseReleaseEvent(QMouseEvent* event) {
    QListWidget::mouseReleaseEvent(event);
    // The release that ends a double-click is part of it, not a click of its own.
    const bool endsDoubleClick = doubleClicked_;
    doubleClicked_ = false;
    if (event->button() == Qt::LeftButton && !endsDoubleClick)
        emit entryClicked(EntryAt(event->position().toPoint()));
}

void TCatalogList::mouseDoubleClickEvent(QMouseEvent* event) {
    QListWidget::mouseDoubleClickEvent(event);
    doubleClicked_ = true;
    if (event->button() == Qt::LeftButton)
        emit entryDoubleClicked(EntryAt(event->position().toPoint()));
}
