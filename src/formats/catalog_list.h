#pragma once

#include <QListWidget>

// One tab's list of the catalogue: large icons with their captions below, one entry selected at
// a time, the selection kept visible when the list loses the focus. Reports completed clicks
// and double-clicks with the entry under the mouse (-1: an empty spot), so that the window can
// apply the catalogue's click rules after the list has done its own part.
class TCatalogList : public QListWidget {
    Q_OBJECT
public:
    explicit TCatalogList(QWidget* parent = nullptr);

signals:
    void entryClicked(int index);
    void entryDoubleClicked(int index);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int EntryAt(const QPoint& pos) const;

    bool doubleClicked_ = false;
};
