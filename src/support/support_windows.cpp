#include "support_windows.h"

#include "about_info.h"
#include "about_window.h"
#include "skin_applier.h"
#include "skin_menu.h"
#include "update_window.h"

#include <QCoreApplication>
#include <QPointer>
#include <memory>

namespace {

// Owns the two windows for the hooks. They have no parent (each is centred and modal on its
// own), so they are deleted here: when the application quits, or with the last hook.
struct TSupportWindows {
    QPointer<TForm4> About;
    QPointer<TForm6> Update;
    TMakerLinks Links = TMakerLinks::Configured();

    TSupportWindows() {
        About = new TForm4(nullptr, Links);
        Update = new TForm6(nullptr);
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, About.data(), [this]() { Free(); });
    }
    ~TSupportWindows() { Free(); }
    void Free() {
        delete About.data();
        delete Update.data();
    }
};

} // namespace

void InstallSupportWindows(TMainWindowHooks& hooks) {
    auto windows = std::make_shared<TSupportWindows>();
    hooks.ApplySkin = [](QWidget* window) { ApplySkin(window); };
    hooks.FillSkinMenu = [](QMenu* menu, QWidget* window) { FillSkinMenu(menu, window); };
    hooks.OpenHelp = [](QWidget*) {
        OpenHelpFile(QCoreApplication::applicationDirPath().toStdString());
    };
    hooks.ShowUpdate = [windows](QWidget*) {
        if (windows->Update)
            windows->Update->exec();
    };
    hooks.OpenWebSite = [windows](QWidget*) { OpenLinkTarget(windows->Links.WebTarget()); };
    hooks.OpenSupportMail = [windows](QWidget*) { OpenLinkTarget(windows->Links.MailTarget()); };
    hooks.ShowAbout = [windows](QWidget*) {
        if (windows->About)
            windows->About->exec();
    };
}
