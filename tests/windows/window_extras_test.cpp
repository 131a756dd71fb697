// The main window beyond its list: a saved queue comes back at start-up as waiting rows with one
// log line, a damaged one is moved aside, the rows get their first-picture thumbnails (an audio
// file its audio picture), the time-left label is hidden while no run goes, and a conversion
// that crashes its worker process stops only its own row, and the preview panel the program
// installs shows the selected row's file.

#include "image_button.h"
#include "main_window.h"
#include "panel_widget_probe.h"
#include "preview_panel.h"
#include "preview_panel_install.h"
#include "queue_store.h"
#include "settings_file.h"
#include "video_surface_widget.h"
#include "window_harness.h"

#include "job_list_model.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using fixtures::Fixture;
namespace fs = std::filesystem;

namespace {

QString U(const char* text) {
    return QString::fromUtf8(text);
}

std::unique_ptr<TForm1> WindowWithQueue(TWindowHarness& h, const std::string& queue) {
    TIniFile ini = settings::SystemIni();
    settings::WriteValue(ini, "OutPath", "OutPath", h.OutDir());
    TMainWindowHooks hooks = h.Hooks();
    hooks.QueueFile = queue;
    return std::make_unique<TForm1>(hooks);
}

} // namespace

class WindowExtrasTest : public QObject {
    Q_OBJECT

private slots:
    void aSavedQueueComesBackWithThumbnails() {
        TWindowHarness h;
        const std::string queue = h.Home() + "/state/queue.json";
        std::vector<TSavedRow> rows(3);
        const std::string sources[3] = {h.Source(Fixture::VcdPalDat, "a.DAT"),
                                        h.Source(Fixture::Mp3Audio, "b.mp3"),
                                        h.Source(Fixture::Mp4H264Aac, "c.mp4")};
        const char* statuses[3] = {"转换中...", "准备", "完成"};
        for (int i = 0; i < 3; ++i) {
            rows[i].Input.FileName = sources[i];
            rows[i].Output.FileName = h.OutDir() + "/out" + std::to_string(i) + ".avi";
            rows[i].Status = statuses[i];
        }
        std::string error;
        QVERIFY(TQueueStore(queue).Save(rows, error));

        auto w = WindowWithQueue(h, queue);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        TJobListModel& list = w->ListModel();
        QCOMPARE(list.rowCount(), 2);
        QCOMPARE(list.index(0, 6).data().toString(), U("准备"));
        QCOMPARE(list.index(1, 6).data().toString(), U("准备"));
        QVERIFY(w->findChild<QPlainTextEdit*>("Memo1")->toPlainText().contains(U("2个文件")));

        // The pictures arrive on their own: a picture for the DAT, the audio picture for the MP3.
        QTRY_VERIFY_WITH_TIMEOUT(list.HasThumbnail(QString::fromStdString(sources[0])) &&
                                     list.HasThumbnail(QString::fromStdString(sources[1])),
                                 20000);
        QVERIFY(!list.index(0, 1).data(Qt::DecorationRole).isNull());
        QVERIFY(!list.index(1, 1).data(Qt::DecorationRole).isNull());
        QVERIFY(list.index(0, 2).data(Qt::DecorationRole).isNull());

        auto* timeLeft = w->findChild<QLabel*>("TimeLeft");
        QVERIFY(timeLeft != nullptr);
        QVERIFY(!timeLeft->isVisible());
    }

    void aDamagedQueueIsMovedAside() {
        TWindowHarness h;
        const std::string queue = h.Home() + "/queue.json";
        std::ofstream(queue) << "{\"format\": \"kaleondat-queue\", \"version\": 1, \"rows\": [";
        auto w = WindowWithQueue(h, queue);
        QCOMPARE(w->ListModel().rowCount(), 0);
        QVERIFY(fs::exists(queue + ".bad"));
        QVERIFY(w->findChild<QPlainTextEdit*>("Memo1")->toPlainText().contains("queue.json.bad"));
    }

    void thePreviewPanelShowsTheSelectedRow() {
        TWindowHarness h;
        h.MoreHooks = InstallPreviewPanel;
        auto w = h.MakeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto* panel = w->findChild<TPreviewPanel*>();
        QVERIFY(panel != nullptr);
        QCOMPARE(panel->accessibleName(), U("视频预览"));
        TVideoSurfaceWidget* surface = panel->Surface();
        QVERIFY(AllBlack(surface->grab().toImage()));

        // Adding shows the added file's first picture, paused.
        const std::string dat = h.Source(Fixture::VcdPalDat, "AVSEQ01.DAT");
        const std::string mp4 = h.Source(Fixture::Mp4H264Aac, "clip.mp4");
        w->AddGivenFiles({QString::fromStdString(dat), QString::fromStdString(mp4)});
        QCOMPARE(w->Model().RowCount(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(!panel->Model().PreviewFile().empty(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!AllBlack(surface->grab().toImage()), 10000);

        // Selecting a row previews that row's file; "播放" plays it, "停止" rewinds it.
        auto* list = w->findChild<QAbstractItemView*>("ListView1");
        QVERIFY(list != nullptr);
        list->setCurrentIndex(list->model()->index(0, 1));
        QTRY_COMPARE_WITH_TIMEOUT(panel->Model().PreviewFile(), dat, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(surface->HasPicture(), 10000);
        TImageButton* play = ButtonByHint(panel, U("播放"));
        TImageButton* stop = ButtonByHint(panel, U("停止"));
        QVERIFY(play != nullptr && stop != nullptr);
        play->click();
        QTRY_VERIFY_WITH_TIMEOUT(panel->Player().CurrentPosition() > 300000, 10000);
        stop->click();
        QTRY_VERIFY_WITH_TIMEOUT(panel->Player().State() == psPause &&
                                     panel->Player().CurrentPosition() < 300000,
                                 10000);
        list->setCurrentIndex(list->model()->index(1, 1));
        QTRY_COMPARE_WITH_TIMEOUT(panel->Model().PreviewFile(), mp4, 5000);

        // Clearing the list closes the preview and the panel turns black again.
        w->findChild<QAction*>("actClear1")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(AllBlack(surface->grab().toImage()), 10000);
        w->close();
    }

    void aCrashedWorkerStopsOnlyItsRow() {
        // The conversions run in worker processes of the built command-line program; the middle
        // file's worker crashes at its first progress report.
        ::setenv("KD_WORKER_PROGRAM", KD_WORKER_PROGRAM_PATH, 1);
        ::setenv("KD_WORKER_FAULT_INJECT", "segv:1:AVSEQ02", 1);
        TWindowHarness h;
        auto w = h.MakeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->AddGivenFiles({QString::fromStdString(h.Source(Fixture::VcdPalDat, "AVSEQ01.DAT")),
                          QString::fromStdString(h.Source(Fixture::VcdPalDat, "AVSEQ02.DAT")),
                          QString::fromStdString(h.Source(Fixture::VcdPalDat, "AVSEQ03.DAT"))});
        w->findChild<QComboBox*>("ComboBox1")->setCurrentIndex(0);
        auto box = std::make_shared<TBoxSeen>();
        AnswerNextBox(QMessageBox::Ok, box);
        w->findChild<QAction*>("actStart1")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!w->Model().RunInProgress(), 120000);
        QVERIFY(box->Seen);
        QCOMPARE(box->Text, U("转换进程意外结束 (signal 11)"));
        ::unsetenv("KD_WORKER_FAULT_INJECT");
        ::unsetenv("KD_WORKER_PROGRAM");

        TJobListModel& list = w->ListModel();
        list.Flush();
        QCOMPARE(list.index(0, 6).data().toString(), U("完成"));
        QCOMPARE(list.index(1, 6).data().toString(), U("停止"));
        QCOMPARE(list.index(2, 6).data().toString(), U("完成"));
        const QString log = w->findChild<QPlainTextEdit*>("Memo1")->toPlainText();
        QVERIFY2(log.contains(U("AVSEQ02.DAT: 转换进程意外结束 (signal 11)")), qPrintable(log));
        QVERIFY(fs::exists(h.OutDir() + "/AVSEQ01.avi"));
        QVERIFY(fs::exists(h.OutDir() + "/AVSEQ03.avi"));
        QVERIFY(!fs::exists(h.OutDir() + "/AVSEQ02.avi"));
        QVERIFY(w->isVisible());
    }
};

int main(int argc, char** argv) {
    WindowExtrasTest test;
    return RunWindowTests(argc, argv, test);
}

#include "window_extras_test.moc"
