/*
 * Builds the world each window test runs in. The constructor makes a private temporary root with
 * home, config, out and src folders and points the process's HOME and KALEONDAT_CONFIG_DIR there,
 * so any settings a window reads or writes stay inside it. Hooks hands the window lambdas that
 * capture this: they read the public answer fields when called and count what was asked, so the
 * harness must outlive every window made from it. AnswerNextBox polls for a message box and clicks
 * it. RunWindowTests sets up the application, dispatcher and codec libraries before running the
 * test object.
 */
#include "window_harness.h"

#include "ff_loader.h"
#include "ff_logger.h"
#include "main_window.h"
#include "qt_dispatcher.h"
#include "settings_file.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

// durations_ is declared before catalog_, so it is already constructed when its address is handed
// over.
TWindowHarness::TWindowHarness() : catalog_(&durations_) {
    QDir root(root_.path());
    for (const char* sub : {"home", "config", "out", "src"})
        root.mkpath(sub);
    // This is set before any window exists, so the window's settings path resolves under the
    // temporary root.
    setenv("HOME", Home().c_str(), 1);
    setenv("KALEONDAT_CONFIG_DIR", ConfigDir().c_str(), 1);
}

TWindowHarness::~TWindowHarness() = default;

std::string TWindowHarness::Source(fixtures::Fixture which, const std::string& name) const {
    const fs::path from = fixtures::Path(which);
    const fs::path to = fs::path(root_.filePath("src").toStdString()) / name;
    std::error_code ec;
    // If the link fails, for example across file systems or because `to` already exists, the copy
    // overwrites. A second call with the same name therefore replaces the earlier file.
    fs::create_hard_link(from, to, ec);
    if (ec)
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    return to.string();
}

TMainWindowHooks TWindowHarness::Hooks() {
    TMainWindowHooks hooks;
    // The fields are read when the hook fires, not here, so a test may set OneFile after the
    // window is built.
    hooks.ChooseOneFile = [this](QWidget*) { return OneFile; };
    hooks.ChooseManyFiles = [this](QWidget*) { return ManyFiles; };
    // Every call is counted, including cancelled ones. A script error is printed, but the
    // catalogue's own result is still returned, and the user message is dropped.
    hooks.ShowCatalog = [this](QWidget*, const TCatalogRequest& request) {
        ++CatalogShown;
        if (CancelCatalog)
            return false;
        std::string error;
        std::optional<TUserMessage> message;
        const bool ok = catalog_.Run(request, Script, error, message);
        if (!error.empty())
            std::fprintf(stderr, "scripted catalogue: %s\n", error.c_str());
        return ok;
    };
    hooks.ShowFileInfo = [this](QWidget*, const std::string& file) { InfoShown.push_back(file); };
    hooks.ChooseFolder = [this](QWidget*, const std::string&, const std::string&) {
        return ChosenFolder;
    };
    hooks.PowerOff = [this] { ++PowerOffs; };
    hooks.OpenHelp = [this](QWidget*) { ++HelpOpened; };
    hooks.ShowUpdate = [this](QWidget*) { HelpItems.push_back("update"); };
    hooks.OpenWebSite = [this](QWidget*) { HelpItems.push_back("web"); };
    hooks.OpenSupportMail = [this](QWidget*) { HelpItems.push_back("mail"); };
    hooks.ShowAbout = [this](QWidget*) { HelpItems.push_back("about"); };
    hooks.ApplySkin = [this](QWidget*) { ++SkinsApplied; };
    hooks.FillSkinMenu = [this](QMenu*, QWidget*) { ++SkinMenusFilled; };
    // Applied last, so the extra hooks may replace any default set above.
    if (MoreHooks)
        MoreHooks(hooks);
    return hooks;
}

std::unique_ptr<TForm1> TWindowHarness::MakeWindow() {
    TIniFile ini = settings::SystemIni();
    settings::WriteValue(ini, "OutPath", "OutPath", OutDir());
    return std::make_unique<TForm1>(Hooks());
}

void AnswerNextBox(QMessageBox::StandardButton button, std::shared_ptr<TBoxSeen> seen) {
    // The timer is parented to the application so it outlives the caller. If no box ever appears,
    // it keeps ticking until the application ends.
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, button, seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible())
            return;
        // The timer is stopped before the box is touched, and the fields are recorded before the
        // click closes the box.
        timer->stop();
        timer->deleteLater();
        seen->Seen = true;
        seen->Title = box->windowTitle();
        seen->Text = box->text();
        seen->Icon = box->icon();
        // If the box has no such button, nothing is clicked and the box stays open.
        if (QAbstractButton* b = box->button(button))
            b->click();
    });
    timer->start();
}

int RunWindowTests(int argc, char** argv, QObject& test) {
    QApplication app(argc, argv);
    // Qt takes the user's locale for the C library too; the engine writes and reads its option
    // numbers ("25.00") in the C form, whatever the language of the desktop.
    std::setlocale(LC_NUMERIC, "C");
    TQtDispatcher dispatcher;
    SetMainThreadDispatcher(&dispatcher);
    int result = 1;
    {
        TFFLogger logger;
        if (!FFLoader().LoadLibs(kEngineLibraries)) {
            std::fprintf(stderr, "cannot load the codec libraries: %s\n",
                         FFLoader().LastErrMsg().c_str());
        } else {
            logger.InstallLogCallback();
            logger.SetLogLevel(llError);
            result = QTest::qExec(&test, argc, argv);
        }
    }
    // The dispatcher is a local, so it is unregistered before it goes out of scope.
    SetMainThreadDispatcher(nullptr);
    return result;
}
