// kaleondat: the desktop program. The application object with its title, the platform services
// on the Qt event loop, the log router, the windows, then the event loop. Files named on the
// command line are added once the window is shown, as "添加多个视频文件" adds its files.

#include "ff_logger.h"
#include "folder_chooser.h"
#include "format_windows.h"
#include "main_window.h"
#include "main_window_hooks.h"
#include "power_off.h"
#include "preview_panel_install.h"
#include "qt_desktop_opener.h"
#include "qt_dispatcher.h"
#include "queue_store.h"
#include "support_windows.h"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>
#include <QTimer>
#include <clocale>
#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Qt takes the user's locale for the C library too; the engine writes and reads its option
    // numbers ("25.00") in the C form, whatever the language of the desktop.
    std::setlocale(LC_NUMERIC, "C");
    // The title is the main window's caption. No display name: Qt would append it to every
    // window's title, and the message boxes are titled "提示" and "提示信息" alone.
    QApplication::setApplicationName("kaleondat");
    QApplication::setDesktopFileName("kaleondat");

    // Platform services: hand-overs to the GUI thread, the default handler for folders and
    // links. They outlive the windows, whose engine hands calls over until it has stopped.
    TQtDispatcher dispatcher;
    SetMainThreadDispatcher(&dispatcher);
    TQtDesktopOpener opener;
    SetDesktopOpener(&opener);
    TFFLogger logger;
    logger.InstallLogCallback();
    logger.SetLogLevel(llInfo);

    int result = 0;
    {
        // The windows of the other folders fill the main window's hooks; an unset hook leaves
        // its step without effect.
        TMainWindowHooks hooks;
        hooks.ChooseFolder = [](QWidget* owner, const std::string& title,
                                const std::string& start) {
            return ChooseFolder(owner, title, start);
        };
        hooks.PowerOff = [] { SystemPowerOff(); };
        // The support windows first: the others take the skin hook as it is when installed.
        InstallSupportWindows(hooks);
        InstallFormatWindows(hooks);
        InstallPreviewPanel(hooks);
        hooks.QueueFile = TQueueStore::DefaultPath();

        TForm1 form(hooks);
        form.show();
        QStringList files = QApplication::arguments();
        files.removeFirst();
        if (!files.isEmpty())
            QTimer::singleShot(0, &form, [&form, files] { form.AddGivenFiles(files); });
        result = QApplication::exec();
    }
    SetDesktopOpener(nullptr);
    SetMainThreadDispatcher(nullptr);
    return result;
}
