#pragma once

#include <QMainWindow>

class QMenu;

// A stand-in for the main window while the looks are tested: a tool bar with the "皮肤" menu,
// a job table with progress bars, the settings group, tabs, lists, a log pane and a status bar,
// so that each look is seen on every kind of control the program's windows use.
class TSkinSampleWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit TSkinSampleWindow(QWidget* parent = nullptr);
    QMenu* SkinMenu() const { return skinMenu_; }

private:
    QMenu* skinMenu_ = nullptr;
};
