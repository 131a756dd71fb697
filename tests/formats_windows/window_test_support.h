#pragma once

// What the window tests share: finding widgets by object name, clicking list entries and picking
// list items as a user does, waiting while the main thread's hand-overs and window events run,
// and a fake duration source for the range preset.

#include "duration_source.h"

#include <QPoint>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>

class QComboBox;
class QListWidget;

template <class T>
T* Child(QWidget* parent, const char* name) {
    T* w = parent->findChild<T*>(QString::fromUtf8(name));
    if (w == nullptr)
        qFatal("no child %s", name);
    return w;
}

// Runs window events and the main thread's hand-overs until `done` holds; false on timeout.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 60000);

// A click (or double-click) in a list's viewport on entry `row`.
void ClickEntry(QListWidget* list, int row, bool twice = false);
// A point of the list's viewport that is on no entry (the list scrolled to its end).
QPoint EmptySpot(QListWidget* list);

// Picks the item with exactly this text in a drop-down list through its pop-up, as a user does.
// False when the list has no such item.
bool PickItem(QComboBox* combo, const QString& text);

QString Q(const std::string& text);

// A source of the given length (or a failure when negative).
class TFixedDuration : public IDurationSource {
public:
    explicit TFixedDuration(std::int64_t durationUs) : durationUs_(durationUs) {}
    TDurationResult ReadDuration(const std::string& fileName,
                                 const std::string& forcedFormat) override;
    std::string LastFile;
    std::string LastFormat;

private:
    std::int64_t durationUs_;
};

// A folder of this test program's own (removed at exit), with home/ and config/ set as $HOME
// and $KALEONDAT_CONFIG_DIR.
QString TestRoot();
