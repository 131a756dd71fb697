#pragma once

// Shared set-up of the window tests: a root folder of the test's own (home, settings, sources,
// outputs), the main window's hooks answered from a script (the file dialogs, a scripted
// catalogue, the folder chooser, recording fakes of power-off and of the help items), and a
// helper that answers the next message box.

#include "engine_duration_source.h"
#include "fixtures.h"
#include "main_window_hooks.h"
#include "scripted_catalog.h"

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TForm1;

class TWindowHarness {
public:
    // Points $HOME and $KALEONDAT_CONFIG_DIR into a fresh folder.
    TWindowHarness();
    ~TWindowHarness();

    // A copy (hard link when possible) of a fixture under `name` in the sources folder.
    std::string Source(fixtures::Fixture which, const std::string& name) const;
    std::string OutDir() const { return root_.filePath("out").toStdString(); }
    std::string Home() const { return root_.filePath("home").toStdString(); }
    std::string ConfigDir() const { return root_.filePath("config").toStdString(); }

    // The hooks of a window under test; the answers below are read when a hook is called.
    TMainWindowHooks Hooks();
    // A window whose output folder is out/ (saved in the settings file before it starts).
    std::unique_ptr<TForm1> MakeWindow();

    std::optional<std::string> OneFile;
    std::optional<std::vector<std::string>> ManyFiles;
    TFormatScript Script{1, {}, {}, {}}; // AVI at its defaults
    bool CancelCatalog = false;
    std::optional<std::string> ChosenFolder;
    // Installs more of the program's windows into the hooks (the preview panel, say).
    std::function<void(TMainWindowHooks&)> MoreHooks;

    // What the hooks were asked to do.
    int CatalogShown = 0;
    int PowerOffs = 0;
    int HelpOpened = 0;
    std::vector<std::string> HelpItems; // the other help menu items, in the order used
    int SkinsApplied = 0;
    int SkinMenusFilled = 0;
    std::vector<std::string> InfoShown;

private:
    QTemporaryDir root_;
    QByteArray oldHome_;
    TEngineDurationSource durations_;
    TScriptedCatalog catalog_;
};

// What a message box showed.
struct TBoxSeen {
    bool Seen = false;
    QString Title;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
};

// Answers the next message box that becomes the active modal window with `button`; `seen` tells
// what it showed. Arm it before the action that opens the box.
void AnswerNextBox(QMessageBox::StandardButton button, std::shared_ptr<TBoxSeen> seen);

// The test program's set-up around QTest::qExec: the codec libraries, the log router and the
// Qt dispatcher as the GUI program has them.
int RunWindowTests(int argc, char** argv, QObject& test);
