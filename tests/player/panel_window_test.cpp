// The preview panel and the engine's preview window on real widgets (offscreen; under Xvfb the
// same program saves screenshots when KD_SCREENSHOT_DIR is set).

#include "desktop_opener.h"
#include "fixtures.h"
#include "image_button.h"
#include "ini_file.h"
#include "panel_widget_probe.h"
#include "player_test_support.h"
#include "preview_panel.h"
#include "preview_panel_install.h"
#include "preview_window_qt.h"
#include "video_surface_widget.h"

#include <QAction>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QSlider>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Depth first: each action's text is checked before its submenu is searched, so a match nearer the
// top wins; null when no action in any submenu matches.
QAction* ActionByText(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions()) {
        if (a->text() == text)
            return a;
        if (a->menu())
            if (QAction* inner = ActionByText(a->menu(), text))
                return inner;
    }
    return nullptr;
}

// Does nothing unless KD_SCREENSHOT_DIR is set, so plain offscreen runs leave no files; the folder
// is created on demand.
void SaveScreenshot(QWidget* w, const char* name) {
    const QByteArray dir = qgetenv("KD_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    fs::create_directories(dir.toStdString());
    w->grab().save(QString::fromUtf8(dir) + "/" + name);
}

} // namespace

class PanelWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before both tests: HOME and the config folder point into root_, so the default
    // snapshot folder and system.ini are made fresh for this run.
    void initTestCase() {
        playertest::UseDummyAudio();
        QVERIFY(root_.isValid());
        qputenv("HOME", (root_.path() + "/home").toUtf8());
        qputenv("KALEONDAT_CONFIG_DIR", (root_.path() + "/config").toUtf8());
        fs::create_directories((root_.path() + "/home").toStdString());
        fs::create_directories((root_.path() + "/config").toStdString());
    }

    void panelShowsPlaysAndSnapshots() {
        TMainWindowHooks hooks;
        // InstallPreviewPanel fills the hooks; the test drives the panel only through them, as the
        // main window would.
        InstallPreviewPanel(hooks);
        QVERIFY(hooks.MakePreviewPanel && hooks.StartPreview && hooks.StopPreview);
        QMainWindow main;
        auto* central = new QWidget(&main);
        auto* layout = new QHBoxLayout(central);
        auto* list = new QListWidget(central);
        list->setObjectName("ListView1");
        list->addItem("vcd_pal.DAT");
        layout->addWidget(list);
        QWidget* made = hooks.MakePreviewPanel(central);
        layout->addWidget(made, 1);
        main.setCentralWidget(central);
        // statusBar() creates the status bar, so the snapshot status message has somewhere to
        // appear and can be read back later.
        main.statusBar();
        main.resize(900, 520);
        main.show();
        // Until the window is exposed, grab() cannot be relied on to show what is painted.
        QVERIFY(QTest::qWaitForWindowExposed(&main));

        auto* panel = qobject_cast<TPreviewPanel*>(made);
        QVERIFY(panel);
        QCOMPARE(panel->accessibleName(), QString("视频预览"));
        auto* surface = panel->findChild<TVideoSurfaceWidget*>("Panel2");
        QVERIFY(surface);
        QCOMPARE(surface->accessibleName(), QString("预览画面"));
        auto* bar = panel->findChild<QSlider*>("TrackBar1");
        QVERIFY(bar);
        QCOMPARE(bar->accessibleName(), QString("播放进度"));
        for (const char* hint : {"播放", "暂停", "停止", "声音/静音", "捕捉快照", "快照设置"})
            QVERIFY2(ButtonByHint(panel, QString::fromUtf8(hint)), hint);
        // Nothing is open yet, so the surface must still be black.
        QVERIFY(AllBlack(surface->grab().toImage()));

        // Selecting a row shows its first picture, paused.
        const std::string file = fixtures::Path(fixtures::Fixture::VcdPalDat);
        list->setCurrentRow(0);
        hooks.StartPreview(file);
        QTRY_VERIFY_WITH_TIMEOUT(surface->HasPicture(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!AllBlack(surface->grab().toImage()), 5000);
        // One slider step per pixel of the bar's width.
        QCOMPARE(bar->maximum(), bar->width());
        QCOMPARE(panel->Player().State(), psPause);
        SaveScreenshot(&main, "preview_panel_paused.png");

        // The highlighted picture follows the mouse.
        TImageButton* play = ButtonByHint(panel, "播放");
        // Sent straight to the button, so the highlight is tested without a real pointer; the
        // local, window and screen positions are all (4, 4).
        QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
        QCoreApplication::sendEvent(play, &enter);
        QVERIFY(play->Highlighted());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(play, &leave);
        QVERIFY(!play->Highlighted());

        // "播放" plays, "暂停" pauses; the job list takes the focus.
        play->click();
        // Positions are in microseconds: this waits for 0.3 s of playing.
        QTRY_VERIFY_WITH_TIMEOUT(panel->Player().CurrentPosition() > 300000, 5000);
        ButtonByHint(panel, "暂停")->click();
        // The pause takes effect at once, so no wait is needed before this check.
        QCOMPARE(panel->Player().State(), psPause);

        // The mute button shows the state of the sound.
        TImageButton* mute = ButtonByHint(panel, "声音/静音");
        mute->click();
        QVERIFY(panel->Player().Mute());
        QCOMPARE(mute->Picture(), QString("mute"));
        mute->click();
        QCOMPARE(mute->Picture(), QString("sound"));

        // "捕捉快照": NAME_1.bmp in the default folder, the status text, then the type menu.
        const fs::path folder =
            fs::path(root_.path().toStdString()) / "home" / "Video_Directory" / "快照";
        ButtonByHint(panel, "捕捉快照")->click();
        // The name is the source's base name plus a count starting at 1.
        QVERIFY(fs::exists(folder / "vcd_pal_1.bmp"));
        QCOMPARE(main.statusBar()->currentMessage(),
                 QString("已经为您捕获视频快照，您可以点击“快照设置”按钮打开快照目录查看图片。"));
        QMenu* menu = panel->SnapshotMenu();
        QAction* png = ActionByText(menu, "PNG图片");
        // With no settings yet, BMP is the checked type.
        QVERIFY(png && ActionByText(menu, "BMP图片")->isChecked());
        png->trigger();
        QVERIFY(png->isChecked());
        QCOMPARE(QString::fromStdString(TIniFile(root_.path().toStdString() + "/config/system.ini")
                                            .ReadString("SnapShot", "Picture", "")),
                 QString("PNG"));
        ButtonByHint(panel, "捕捉快照")->click();
        // The count is kept per type: the PNG is numbered 1 although vcd_pal_1.bmp exists.
        QVERIFY(fs::exists(folder / "vcd_pal_1.png"));
        // Cleared first so only the folder opened by the next action is recorded.
        RecordingDesktopOpener().Clear();
        ActionByText(menu, "打开快照目录")->trigger();
        QCOMPARE(RecordingDesktopOpener().Opened(), std::vector<std::string>{folder.string()});
        // Replaces the folder dialog; root_ exists, so the choice is stored as the new Dir.
        panel->ChooseFolder = [this](QWidget*) { return root_.path(); };
        ActionByText(menu, "设置快照目录")->trigger();
        QCOMPARE(QString::fromStdString(TIniFile(root_.path().toStdString() + "/config/system.ini")
                                            .ReadString("SnapShot", "Dir", "")),
                 root_.path());

        // "停止" goes back to the start; closing the preview turns the panel black.
        ButtonByHint(panel, "停止")->click();
        QTRY_VERIFY_WITH_TIMEOUT(panel->Player().State() == psPause, 5000);
        hooks.StopPreview();
        QVERIFY(!panel->Player().Playing());
        // The surface repaints asynchronously, so the black picture is waited for.
        QTRY_VERIFY_WITH_TIMEOUT(AllBlack(surface->grab().toImage()), 5000);
    }

    void previewWindowShowsJobPictures() {
        auto window = std::make_unique<TQtPreviewWindow>();
        TBitmap bitmap(64, 48);
        // The colour arguments run blue, green, red, as the red check below bears out.
        bitmap.FillRect(0, 0, 64, 48, 0, 0, 255); // red
        // -1 means no answer yet; 1 means the picture was shown, 0 that it was refused.
        std::atomic<int> answered{-1};
        // The job's thread hands the picture over and waits for the GUI thread.
        std::thread job([&] { answered = window->ShowPicture(bitmap, 1, 3723004000LL) ? 1 : 0; });
        QTRY_VERIFY_WITH_TIMEOUT(answered.load() != -1, 5000);
        job.join();
        QCOMPARE(answered.load(), 1);
        TPreviewerWidget* shown = window->Window();
        QVERIFY(shown && shown->isVisible());
        // The time is in microseconds: 3723004000 µs is 3723 s and 4 ms, that is 1 h 2 min 3 s,
        // shown as 01:02:03.004.
        QCOMPARE(shown->windowTitle(), QString("01:02:03.004"));
        // The window takes the picture's own size.
        QCOMPARE(shown->size(), QSize(64, 48));
        QCOMPARE(QColor(shown->Picture().pixel(10, 10)), QColor(255, 0, 0));
        QVERIFY(shown->windowFlags() & Qt::WindowStaysOnTopHint);
        SaveScreenshot(shown, "preview_window.png");
        // Closed by the user: the job is told to stop sending pictures.
        shown->close();
        // Joined without running the event loop: once the window is closed, ShowPicture answers
        // false without waiting for the GUI thread.
        std::thread again([&] { answered = window->ShowPicture(bitmap, 2, 0) ? 1 : 0; });
        again.join();
        QCOMPARE(answered.load(), 0);
        window.reset();
    }

private:
    // Shared by both tests and deleted with the test object, taking the home and config folders
    // with it.
    QTemporaryDir root_;
};

// Creates the application and runs initTestCase, then each private slot in turn.
QTEST_MAIN(PanelWindowTest)
#include "panel_window_test.moc"
