// A screenshot of the main window with three rows in the middle of a run and the selected row's
// first picture in the preview panel, as the program installs it, saved for people to look at
// (run under Xvfb, so that the fonts and the style are those of a real display).

#include "main_window.h"
#include "preview_panel.h"
#include "preview_panel_install.h"
#include "three_row_window.h"
#include "video_surface_widget.h"
#include "window_harness.h"

#include <QDir>
#include <QTableView>
#include <QTest>

class MainWindowScreenshot : public QObject {
    Q_OBJECT

private slots:
    void threeRowsMidRun() {
        const QString folder = qEnvironmentVariable("KD_SCREENSHOT_DIR", QDir::tempPath());
        QVERIFY(QDir().mkpath(folder));
        TWindowHarness h;
        h.MoreHooks = InstallPreviewPanel;
        std::unique_ptr<TForm1> w = MakeThreeRowWindow(h, false);
        QVERIFY(w != nullptr);
        auto* panel = w->findChild<TPreviewPanel*>();
        QVERIFY(panel != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(panel->Surface()->HasPicture(), 10000);
        QTest::qWait(100);
        const QImage shot = w->grab().toImage();
        QVERIFY(shot.width() > 600 && shot.height() > 400);
        const QString path = folder + "/main-window.png";
        QVERIFY(shot.save(path));
        qInfo("saved %s", qPrintable(path));
        w->close();
    }
};

int main(int argc, char** argv) {
    MainWindowScreenshot test;
    return RunWindowTests(argc, argv, test);
}

#include "main_window_screenshot.moc"
