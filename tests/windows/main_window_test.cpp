// The main window on real widgets (offscreen): first start, adding files in every way, runs with
// their progress, pause, resume and stop, a failing file, list editing with the enabled states,
// closing during a run, the completion actions and accessibility.

#include "job_list_model.h"
#include "main_window.h"
#include "settings_file.h"
#include "support_windows.h"
#include "window_harness.h"

#include "desktop_opener.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <chrono>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using fixtures::Fixture;

namespace {

QString U(const char* text) {
    return QString::fromUtf8(text);
}

QString Cell(TForm1& w, int row, int column) {
    return w.ListModel().data(w.ListModel().index(row, column), Qt::DisplayRole).toString();
}

QStringList Column(TForm1& w, int column) {
    QStringList texts;
    for (int r = 0; r < w.ListModel().rowCount(); ++r)
        texts << Cell(w, r, column);
    return texts;
}

QAction* Act(TForm1& w, const char* name) {
    return w.findChild<QAction*>(name);
}

QPushButton* Btn(TForm1& w, const char* name) {
    return w.findChild<QPushButton*>(name);
}

QTableView* List(TForm1& w) {
    return w.findChild<QTableView*>("ListView1");
}

// Drags `files` over the job list and drops them there; whether the list took the drop. The add
// it starts is queued: it runs with the next events.
bool DropOnList(TForm1& w, const std::vector<std::string>& files) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const auto& file : files)
        urls << QUrl::fromLocalFile(QString::fromStdString(file));
    mime.setUrls(urls);
    QWidget* viewport = List(w)->viewport();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &drop);
    return drop.isAccepted();
}

// Enabled states as "添加 移除 清空 转换 暂停 停止 | 移除 上移 下移 清空 | 浏览..." with 1/0.
QString States(TForm1& w) {
    QString s;
    for (const char* a :
         {"actAdd1", "actRemove1", "actClear1", "actStart1", "actPause1", "actStop1"})
        s += Act(w, a)->isEnabled() ? "1" : "0";
    s += "|";
    for (const char* b : {"Button1", "Button2", "Button3", "Button4"})
        s += Btn(w, b)->isEnabled() ? "1" : "0";
    s += "|";
    s += Btn(w, "Button6")->isEnabled() ? "1" : "0";
    return s;
}

void ClickRow(TForm1& w, int row) {
    QTableView* list = List(w);
    const QRect rect = list->visualRect(w.ListModel().index(row, 1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

QString AccessibleName(QObject* object) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// The name of the label that labels `object` for accessibility (its buddy label).
QString AccessibleLabel(QObject* object) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    if (iface == nullptr)
        return {};
    const auto labels = iface->relations(QAccessible::Label);
    return labels.isEmpty() ? QString() : labels.first().first->text(QAccessible::Name);
}

bool AccessibleDisabled(QObject* object) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    return iface && iface->state().disabled;
}

QToolButton* ToolButton(TForm1& w, const char* action) {
    return qobject_cast<QToolButton*>(
        w.findChild<QToolBar*>("ToolBar1")->widgetForAction(Act(w, action)));
}

constexpr int kRunTimeoutMs = 180000;

const TFormatScript kSlowScript{
    501, {{"VideoEncoders", "H264/AVC高清视频压缩器"}, {"FrameSizes", "1280*720"}}, {}, {}};

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void firstStartWithoutSettingsFile() {
        TWindowHarness h;
        auto w = std::make_unique<TForm1>(h.Hooks());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));

        // The settings file made on first start, with the default folder that now exists.
        const TIniFile ini(h.ConfigDir() + "/system.ini");
        const std::string home = h.Home() + "/Video_Directory";
        QCOMPARE(ini.ReadString("OutPath", "OutPath", "Error"), home);
        QCOMPARE(ini.ReadString("SnapShot", "Picture", "Error"), std::string("BMP"));
        QVERIFY(fs::is_directory(home));
        QCOMPARE(w->windowTitle(), U("KaleonDAT格式转换器"));
        QCOMPARE(h.SkinsApplied, 1);
        QCOMPARE(h.SkinMenusFilled, 1);

        // The toolbar left to right, captions under the pictures.
        auto* bar = w->findChild<QToolBar*>("ToolBar1");
        QCOMPARE(bar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QStringList captions;
        for (QAction* a : bar->actions())
            captions << (a->isSeparator() ? "|" : a->text());
        QCOMPARE(captions.join(" "), U("添加 移除 清空 | 转换 暂停 停止 | 皮肤 帮助 | 日志"));
        QVERIFY(!ToolButton(*w, "actAdd1")->icon().isNull());
        QStringList addItems, helpItems;
        for (QAction* a : Act(*w, "actAdd1")->menu()->actions())
            addItems << a->text();
        for (QAction* a : Act(*w, "actHelp1")->menu()->actions())
            helpItems << (a->isSeparator() ? "|" : a->text());
        QCOMPARE(addItems, QStringList({U("添加一个视频文件"), U("添加多个视频文件")}));
        QCOMPARE(helpItems.join(" "),
                 U("帮助系统? 网上升级... | 软件网站 作者联系信箱 | 关于软件"));

        // The status-bar hints.
        const std::pair<const char*, const char*> hints[] = {
            {"actAdd1", "添加要转换的视频音频文件"}, {"actRemove1", "从列表中删除选中的文件"},
            {"actClear1", "清空转换列表"},           {"actStart1", "开始转换视频"},
            {"actPause1", "暂停视频转换"},           {"actStop1", "停止视频转换"},
            {"actSkin1", "更换软件外观皮肤"},        {"actHelp1", "软件帮助"}};
        for (const auto& [action, hint] : hints) {
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QApplication::sendEvent(ToolButton(*w, action), &enter);
            QCOMPARE(w->statusBar()->currentMessage(), U(hint));
        }

        // The empty list of seven columns, grid lines, whole rows.
        QTableView* list = List(*w);
        QStringList headers;
        for (int c = 0; c < w->ListModel().columnCount(); ++c)
            headers << w->ListModel().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        QCOMPARE(headers.join(" "), U("序号 视频源文件 源格式 目标格式 当前时间 转换进度 状态"));
        QCOMPARE(w->ListModel().rowCount(), 0);
        QVERIFY(list->showGrid());
        QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);

        // Controls at start; the two combos the seed hides are shown with its defaults.
        QCOMPARE(States(*w), QString("100000|0110|1"));
        auto* completion = w->findChild<QComboBox*>("ComboBox1");
        auto* overwrite = w->findChild<QComboBox*>("ComboBox2");
        auto* cpu = w->findChild<QComboBox*>("ComboBox3");
        auto* threads = w->findChild<QComboBox*>("ComboBox4");
        QCOMPARE(completion->currentText(), U("打开文件夹查看转换的文件"));
        QCOMPARE(overwrite->currentText(), U("自动生成相应的新文件名"));
        QCOMPARE(cpu->currentText(), U("正常转换"));
        QCOMPARE(threads->currentText(), U("1个文件"));
        QCOMPARE(threads->count(), 10);
        QCOMPARE(threads->itemText(9), U("10个文件"));
        QVERIFY(cpu->isVisible() && threads->isVisible());
        threads->setCurrentIndex(4);
        cpu->setCurrentIndex(1);
        QCOMPARE(w->Model().RunSettings().ThreadCountItem, 4);
        QCOMPARE(w->Model().RunSettings().CpuPriority, 1);
        QCOMPARE(w->findChild<QLineEdit*>("Edit1")->text(), QString::fromStdString(home));

        // The log pane: hidden at start, shown by its toggle, with "Log Level" at "Info".
        auto* memo = w->findChild<QPlainTextEdit*>("Memo1");
        auto* level = w->findChild<QComboBox*>("ComboBox5");
        QVERIFY(!memo->isVisible());
        Act(*w, "actLog1")->trigger();
        QVERIFY(memo->isVisible());
        QCOMPARE(level->currentText(), QString("Info"));
        QCOMPARE(level->count(), 8);

        // Accessibility: captions, buddies and short names; disabled controls report it.
        QCOMPARE(AccessibleName(ToolButton(*w, "actStart1")), U("转换"));
        QVERIFY(AccessibleDisabled(ToolButton(*w, "actStart1")));
        QVERIFY(!AccessibleDisabled(ToolButton(*w, "actAdd1")));
        QCOMPARE(AccessibleName(Btn(*w, "Button6")), U("浏览..."));
        QCOMPARE(AccessibleName(list), U("转换列表"));
        QCOMPARE(AccessibleName(memo), U("日志"));
        QCOMPARE(AccessibleName(w->findChild<QLineEdit*>("Edit1")), U("输出文件存放目录："));
        QCOMPARE(AccessibleLabel(w->findChild<QLineEdit*>("Edit1")), U("输出文件存放目录："));
        QCOMPARE(AccessibleLabel(threads), U("同时进行转换的文件个数："));
        QCOMPARE(AccessibleLabel(cpu), U("CPU占用率修改项目："));
        QCOMPARE(AccessibleLabel(level), QString("Log Level"));
        QVERIFY(AccessibleDisabled(Btn(*w, "Button1")));

        // F1 opens the help; "浏览..." cancelled changes nothing, confirmed shows and saves.
        QTest::keyClick(w.get(), Qt::Key_F1);
        QCOMPARE(h.HelpOpened, 1);
        for (QAction* a : Act(*w, "actHelp1")->menu()->actions())
            a->trigger();
        QCOMPARE(h.HelpOpened, 2);
        QCOMPARE(h.HelpItems, std::vector<std::string>({"update", "web", "mail", "about"}));
        Btn(*w, "Button6")->click();
        QCOMPARE(w->findChild<QLineEdit*>("Edit1")->text(), QString::fromStdString(home));
        const std::string chosen = h.Home() + "/chosen";
        fs::create_directories(chosen);
        h.ChosenFolder = chosen;
        Btn(*w, "Button6")->click();
        QCOMPARE(w->findChild<QLineEdit*>("Edit1")->text(), QString::fromStdString(chosen));
        QCOMPARE(ini.ReadString("OutPath", "OutPath", "Error"), chosen);
        // "打开" opens the shown folder through the default handler (recorded in tests).
        RecordingDesktopOpener().Clear();
        Btn(*w, "Button7")->click();
        QCOMPARE(RecordingDesktopOpener().Opened(), std::vector<std::string>{chosen});

        // The window's size is remembered in "system.ini" for the next start.
        w->resize(1111, 777);
        QTest::qWait(50);
        const QSize size = w->size();
        QVERIFY(size != QSize(1000, 660));
        w->close();
        QVERIFY(!ini.ReadString("MainWindow", "Geometry", "Error").empty());
        w.reset();
        auto again = std::make_unique<TForm1>(h.Hooks());
        QCOMPARE(again->size(), size);
    }

    void theSupportWindowsAsTheProgramInstallsThem() {
        TWindowHarness h;
        TMainWindowHooks hooks = h.Hooks();
        InstallSupportWindows(hooks);
        {
            TIniFile ini = settings::SystemIni();
            settings::WriteValue(ini, "skin", "SetSkin", "skin3");
        }
        TForm1 w(hooks);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The saved look at creation; the "皮肤" menu's items; an item changes the look at once
        // and is stored.
        QCOMPARE(w.property("kdSkin").toString(), QString("skin3"));
        QMenu* skins = Act(w, "actSkin1")->menu();
        QCOMPARE(skins->actions().size(), 17);
        const QImage before = w.grab().toImage();
        skins->findChild<QAction*>("skin18")->trigger();
        QCOMPARE(w.property("kdSkin").toString(), QString("skin18"));
        QVERIFY(w.grab().toImage() != before);
        const TIniFile ini = settings::SystemIni();
        QCOMPARE(ini.ReadString("skin", "SetSkin", "Error"), std::string("skin18"));
        // The web site goes through the default handler (recorded in tests).
        RecordingDesktopOpener().Clear();
        w.findChild<QAction*>("actWebSite")->trigger();
        QCOMPARE(RecordingDesktopOpener().Opened().size(), size_t(1));
    }

    void addingFilesInEveryWay() {
        TWindowHarness h;
        auto w = h.MakeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        const std::string a = h.Source(Fixture::VcdPalDat, "a.DAT");
        const std::string b = h.Source(Fixture::VcdPalDat, "b.DAT");
        const std::string c = h.Source(Fixture::VcdPalDat, "c.DAT");
        const std::string d = h.Source(Fixture::Mp4H264Aac, "d.mp4");
        const std::string e = h.Source(Fixture::VcdPalDat, "e.DAT");

        // Cancelling the catalogue adds nothing.
        h.OneFile = a;
        h.CancelCatalog = true;
        QTest::keyClick(w.get(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(h.CatalogShown, 1);
        QCOMPARE(w->ListModel().rowCount(), 0);
        h.CancelCatalog = false;

        // One file (Ctrl+O): a row "准备", selected, the controls of a list with rows.
        QTest::keyClick(w.get(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(w->ListModel().rowCount(), 1);
        QStringList row;
        for (int col = 0; col < 7; ++col)
            row << Cell(*w, 0, col);
        QCOMPARE(row,
                 QStringList({"1", QString::fromStdString(a), "DAT", "AVI", "0", "", U("准备")}));
        QCOMPARE(List(*w)->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(List(*w)->selectionModel()->selectedRows().first().row(), 0);
        QCOMPARE(States(*w), QString("111100|1111|1"));

        // Several files through the dialog: walked from the last to the first.
        h.ManyFiles = std::vector<std::string>{b, c, d};
        Act(*w, "actAddMany")->trigger();
        QCOMPARE(Column(*w, 1),
                 QStringList({QString::fromStdString(a), QString::fromStdString(d),
                              QString::fromStdString(c), QString::fromStdString(b)}));
        QCOMPARE(Column(*w, 0), QStringList({"1", "2", "3", "4"}));
        QCOMPARE(Cell(*w, 1, 2), QString("MP4"));
        QCOMPARE(List(*w)->selectionModel()->selectedRows().first().row(), 3);

        // Files given on the command line keep their order; a path that is no file is left out
        // with a line in the log.
        w->AddGivenFiles({QString::fromStdString(e), QString::fromStdString(h.Home()),
                          QString::fromStdString(a)});
        QCOMPARE(Column(*w, 1).mid(4),
                 QStringList({QString::fromStdString(e), QString::fromStdString(a)}));
        QVERIFY(w->findChild<QPlainTextEdit*>("Memo1")->toPlainText().contains(
            U("***无法读取的文件: ") + QString::fromStdString(h.Home())));

        // A drop on the list: the same path, in the order dropped.
        QVERIFY(DropOnList(*w, {c, b}));
        QTRY_COMPARE(w->ListModel().rowCount(), 8);
        QCOMPARE(Column(*w, 1).mid(6),
                 QStringList({QString::fromStdString(c), QString::fromStdString(b)}));
        QCOMPARE(h.CatalogShown, 5);

        // The list is a real table for accessibility: rows, columns and cell texts.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(List(*w));
        QVERIFY(iface && iface->tableInterface());
        QCOMPARE(iface->tableInterface()->rowCount(), 8);
        QCOMPARE(iface->tableInterface()->columnCount(), 7);
        QCOMPARE(iface->tableInterface()->cellAt(0, 6)->text(QAccessible::Name), U("准备"));
        QCOMPARE(iface->tableInterface()->cellAt(1, 3)->text(QAccessible::Name), QString("AVI"));

        // Double-click and "信息" show the row's file in the information window.
        ClickRow(*w, 1);
        Btn(*w, "Button5")->click();
        const QRect rect = List(*w)->visualRect(w->ListModel().index(2, 1));
        QTest::mousePress(List(*w)->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseRelease(List(*w)->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(List(*w)->viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(h.InfoShown.size(), size_t(2));
        QCOMPARE(h.InfoShown[0], d);
        QCOMPARE(h.InfoShown[1], c);
    }

    void runOfThreeFilesTwoAtATime() {
        TWindowHarness h;
        auto w = h.MakeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        h.ManyFiles = std::vector<std::string>{h.Source(Fixture::Long30sDat, "one.DAT"),
                                               h.Source(Fixture::VcdPalDat, "two.DAT"),
                                               h.Source(Fixture::VcdPalDat, "three.DAT")};
        Act(*w, "actAddMany")->trigger();
        QCOMPARE(w->ListModel().rowCount(), 3);
        w->findChild<QComboBox*>("ComboBox4")->setCurrentIndex(1);
        RecordingDesktopOpener().Clear();

        const int flushesBefore = w->ListModel().FlushCount();
        QElapsedTimer clock;
        clock.start();
        Act(*w, "actStart1")->trigger();
        QCOMPARE(w->Model().LastThreadCount(), 2);
        QCOMPARE(States(*w), QString("000011|0000|0"));
        QVERIFY(w->findChild<QComboBox*>("ComboBox1")->isEnabled());

        // While it runs, a converting row shows whole seconds and a percentage below 100; a
        // selection does not enable "移除".
        static const QRegularExpression seconds(QString::fromUtf8("^\\d+   \\(秒\\)$"));
        bool sawProgress = false;
        ClickRow(*w, 0);
        QVERIFY(!Act(*w, "actRemove1")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (int r = 0; r < 3; ++r)
                    if (Cell(*w, r, 6) == U("转换中...") &&
                        seconds.match(Cell(*w, r, 4)).hasMatch() && Cell(*w, r, 5).toInt() < 100)
                        sawProgress = true;
                return !w->Model().RunInProgress();
            }(),
            kRunTimeoutMs);
        const qint64 elapsedMs = clock.elapsed();
        QVERIFY(sawProgress);
        QCOMPARE(Column(*w, 6), QStringList({U("完成"), U("完成"), U("完成")}));
        QCOMPARE(Column(*w, 5), QStringList({"100", "100", "100"}));
        for (int r = 0; r < 3; ++r)
            QVERIFY2(seconds.match(Cell(*w, r, 4)).hasMatch(), qPrintable(Cell(*w, r, 4)));
        for (const char* name : {"three.avi", "two.avi", "one.avi"})
            QVERIFY(fs::file_size(fs::path(h.OutDir()) / name) > 10000);
        // After the run: ready again, and the output folder opened (the default action).
        QCOMPARE(States(*w), QString("111100|1111|1"));
        QCOMPARE(RecordingDesktopOpener().Opened(), std::vector<std::string>{h.OutDir()});
        QCOMPARE(h.PowerOffs, 0);
        // The list was repainted at most ten times a second, however many events came.
        const int flushes = w->ListModel().FlushCount() - flushesBefore;
        QVERIFY2(flushes <= elapsedMs / TJobListModel::kFlushIntervalMs + 2,
                 qPrintable(QString("%1 repaints in %2 ms").arg(flushes).arg(elapsedMs)));
    }

    void pauseResumeAndStopAnsweredBothWays() {
        TWindowHarness h;
        auto w = h.MakeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        h.ManyFiles = std::vector<std::string>{h.Source(Fixture::Long30sDat, "x.DAT"),
                                               h.Source(Fixture::Long30sDat, "y.DAT"),
                                               h.Source(Fixture::Long30sDat, "z.DAT")};
        // Slow enough (H.264 at 1280x720) to be paused and stopped while converting on any
        // machine.
        h.Script = kSlowScript;
        Act(*w, "actAddMany")->trigger();
        w->findChild<QComboBox*>("ComboBox4")->setCurrentIndex(1);
        w->findChild<QComboBox*>("ComboBox1")->setCurrentIndex(1); // power off at the end
        Act(*w, "actStart1")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(
            Cell(*w, 0, 6) == U("转换中...") && Cell(*w, 1, 6) == U("转换中..."), 60000);

        Act(*w, "actPause1")->trigger();
        QCOMPARE(Column(*w, 6), QStringList({U("暂停"), U("暂停"), U("准备")}));
        QCOMPARE(States(*w), QString("000101|0000|0"));
        const QString pausedAt = Cell(*w, 0, 4);
        QTest::qWait(300);
        QCOMPARE(Cell(*w, 0, 6), U("暂停"));
        QCOMPARE(Cell(*w, 0, 4), pausedAt);

        Act(*w, "actStart1")->trigger(); // resumes
        QCOMPARE(States(*w), QString("000011|0000|0"));
        QTRY_VERIFY_WITH_TIMEOUT(Cell(*w, 0, 6) == U("转换中..."), 30000);

        // The stop question, cancelled: nothing changes.
        auto cancelled = std::make_shared<TBoxSeen>();
        AnswerNextBox(QMessageBox::Cancel, cancelled);
        Act(*w, "actStop1")->trigger();
        QVERIFY(cancelled->Seen);
        QCOMPARE(cancelled->Title, U("提示信息"));
        QCOMPARE(cancelled->Text, U("您确实要终止目前的转换工作吗？"));
        QCOMPARE(cancelled->Icon, QMessageBox::Information);
        QVERIFY(w->Model().RunInProgress());
        QVERIFY(Act(*w, "actStop1")->isEnabled());

        // Confirmed: the converting rows end "停止", the waiting one stays "准备", and the
        // completion action runs all the same.
        auto confirmed = std::make_shared<TBoxSeen>();
        AnswerNextBox(QMessageBox::Ok, confirmed);
        Act(*w, "actStop1")->trigger();
        QVERIFY(confirmed->Seen);
        QTRY_VERIFY_WITH_TIMEOUT(!w->Model().RunInProgress(), 30000);
        QCOMPARE(Column(*w, 6), QStringList({U("停止"), U("停止"), U("准备")}));
        QCOMPARE(States(*w), QString("111100|1111|1"));
        QCOMPARE(h.PowerOffs, 1);
    }

    void aFileThatFailsDuringTheRun() {
        TWindowHarness h;
        auto w = h.MakeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        h.ManyFiles = std::vector<std::string>{h.Source(Fixture::VcdPalDat, "p.DAT"),
                                               h.Source(Fixture::VcdPalDat, "q.DAT"),
                                               h.Source(Fixture::VcdPalDat, "r.DAT")};
        Act(*w, "actAddMany")->trigger();
        w->findChild<QComboBox*>("ComboBox4")->setCurrentIndex(1);
        w->findChild<QComboBox*>("ComboBox1")->setCurrentIndex(0); // nothing at the end
        // q's output cannot be written: a folder (not empty, so that nothing removes it) stands
        // where the file would go.
        const fs::path blocked = fs::path(h.OutDir()) / "q.avi";
        fs::remove(blocked);
        fs::create_directories(blocked / "keep");
        RecordingDesktopOpener().Clear();

        auto failure = std::make_shared<TBoxSeen>();
        AnswerNextBox(QMessageBox::Ok, failure);
        Act(*w, "actStart1")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!w->Model().RunInProgress(), kRunTimeoutMs);
        QVERIFY(failure->Seen);
        QCOMPARE(failure->Title, U("KaleonDAT格式转换器"));
        QCOMPARE(failure->Icon, QMessageBox::Warning);
        QVERIFY(!failure->Text.isEmpty());
        // The others were converted; the failed row does not claim success.
        const QStringList status = Column(*w, 6);
        const QStringList sources = Column(*w, 1);
        for (int r = 0; r < 3; ++r) {
            if (sources[r].endsWith("q.DAT"))
                QVERIFY(status[r] != U("完成"));
            else
                QCOMPARE(status[r], U("完成"));
        }
        QVERIFY(RecordingDesktopOpener().Opened().empty());
        QCOMPARE(h.PowerOffs, 0);
    }

    void removeMoveAndClearWithTheirStates() {
        TWindowHarness h;
        auto w = h.MakeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        const std::string a = h.Source(Fixture::VcdPalDat, "a.DAT");
        const std::string b = h.Source(Fixture::VcdPalDat, "b.DAT");
        const std::string c = h.Source(Fixture::VcdPalDat, "c.DAT");
        w->AddGivenFiles(
            {QString::fromStdString(a), QString::fromStdString(b), QString::fromStdString(c)});
        const QString A = QString::fromStdString(a), B = QString::fromStdString(b),
                      C = QString::fromStdString(c);
        QCOMPARE(Column(*w, 1), QStringList({A, B, C}));

        // Moving the first row up and the last row down changes nothing.
        ClickRow(*w, 0);
        Btn(*w, "Button2")->click();
        ClickRow(*w, 2);
        Btn(*w, "Button3")->click();
        QCOMPARE(Column(*w, 1), QStringList({A, B, C}));
        // Up moves the row and its selection.
        Btn(*w, "Button2")->click();
        QCOMPARE(Column(*w, 1), QStringList({A, C, B}));
        QCOMPARE(Column(*w, 0), QStringList({"1", "2", "3"}));
        QCOMPARE(List(*w)->selectionModel()->selectedRows().first().row(), 1);
        QCOMPARE(w->Model().Slots().SlotInputs[1].FileName, c);

        // Removing the selected row: "移除" is off until a row is selected again.
        Btn(*w, "Button1")->click();
        QCOMPARE(Column(*w, 1), QStringList({A, B}));
        QCOMPARE(States(*w), QString("101100|0111|1"));
        // Delete removes the selected row.
        ClickRow(*w, 1);
        QVERIFY(Act(*w, "actRemove1")->isEnabled());
        List(*w)->setFocus();
        QTest::keyClick(List(*w), Qt::Key_Delete);
        QCOMPARE(Column(*w, 1), QStringList({A}));

        // A click that leaves no row selected, then "移除": the message, nothing removed.
        ClickRow(*w, 0);
        QTest::mouseClick(List(*w)->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          List(*w)->visualRect(w->ListModel().index(0, 1)).center());
        QVERIFY(List(*w)->selectionModel()->selectedRows().isEmpty());
        auto box = std::make_shared<TBoxSeen>();
        AnswerNextBox(QMessageBox::Ok, box);
        Btn(*w, "Button1")->click();
        QVERIFY(box->Seen);
        QCOMPARE(box->Title, U("提示"));
        QCOMPARE(box->Text, U("请先选择您需要删除的项目！"));
        QCOMPARE(box->Icon, QMessageBox::Information);
        QCOMPARE(w->ListModel().rowCount(), 1);

        // Removing the only row: nothing left to move or clear.
        ClickRow(*w, 0);
        Act(*w, "actRemove1")->trigger();
        QCOMPARE(w->ListModel().rowCount(), 0);
        QCOMPARE(States(*w), QString("100000|0000|1"));

        // Clearing: every row gone, every slot free.
        w->AddGivenFiles({A, B});
        Btn(*w, "Button4")->click();
        QCOMPARE(w->ListModel().rowCount(), 0);
        QCOMPARE(States(*w), QString("100000|0000|1"));
        for (const std::string& state : w->Model().Slots().SlotState)
            QCOMPARE(state, std::string(TSlotTable::kFree));
    }

    void closingDuringARun() {
        TWindowHarness h;
        auto w = h.MakeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        h.ManyFiles = std::vector<std::string>{h.Source(Fixture::Long30sDat, "m.DAT"),
                                               h.Source(Fixture::Long30sDat, "n.DAT")};
        h.Script = kSlowScript;
        Act(*w, "actAddMany")->trigger();
        w->findChild<QComboBox*>("ComboBox4")->setCurrentIndex(1);
        RecordingDesktopOpener().Clear();
        Act(*w, "actStart1")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(Cell(*w, 0, 6) == U("转换中..."), 60000);

        // No question; the running tasks are stopped and waited for; no completion action.
        QElapsedTimer clock;
        clock.start();
        QVERIFY(w->close());
        QVERIFY(!w->isVisible());
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        // Nothing converts any more: the outputs stay as they are.
        auto sizes = [&] {
            std::uintmax_t total = 0;
            for (const char* name : {"m.avi", "n.avi"}) {
                std::error_code ec;
                const std::uintmax_t size = fs::file_size(fs::path(h.OutDir()) / name, ec);
                total += ec ? 0 : size;
            }
            return total;
        };
        const std::uintmax_t atClose = sizes();
        QVERIFY(atClose > 0);
        QTest::qWait(600);
        QCOMPARE(sizes(), atClose);
        QVERIFY(RecordingDesktopOpener().Opened().empty());
        w.reset();
    }

    void closingWithThumbnailsAndADropStillQueued() {
        // The window's end waits on the engine's last notices and runs queued calls meanwhile:
        // neither a row's thumbnail nor the add of a drop may reach rows or a model that are gone.
        TWindowHarness h;
        auto w = h.MakeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        h.ManyFiles = std::vector<std::string>{h.Source(Fixture::VcdPalDat, "a.DAT"),
                                               h.Source(Fixture::Mp4H264Aac, "b.mp4")};
        Act(*w, "actAddMany")->trigger();
        QCOMPARE(w->ListModel().rowCount(), 2);
        QCOMPARE(h.CatalogShown, 1);

        QVERIFY(DropOnList(*w, {h.ManyFiles->front()}));

        // No events run meanwhile: the thumbnails are made and wait in the queue.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        w.reset();
        QCoreApplication::processEvents();
        QCOMPARE(h.CatalogShown, 1);
    }
};

int main(int argc, char** argv) {
    MainWindowTest test;
    return RunWindowTests(argc, argv, test);
}

#include "main_window_test.moc"
