// Screenshots of every look on the main window (three rows in the middle of a paused run, the
// preview panel showing the selected row's first picture), and
// on the About and update windows, saved for people to look at (run under Xvfb). Each look must
// render differently from every other one and from the designed look.
#include "about_window.h"
#include "main_window.h"
#include "preview_panel.h"
#include "preview_panel_install.h"
#include "skin_applier.h"
#include "skin_table.h"
#include "three_row_window.h"
#include "update_window.h"
#include "video_surface_widget.h"
#include "window_harness.h"

#include <QDir>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>
#include <map>

class SkinScreenshotsTest : public QObject {
    Q_OBJECT

private slots:
    void everyLookRendersItsOwnWindow() {
        const QString folder = qEnvironmentVariable("KD_SCREENSHOT_DIR", QDir::tempPath());
        QVERIFY(QDir().mkpath(folder));
        TWindowHarness harness;
        // The preview panel is added through the harness hook, so the three-row window is built
        // with it. The test then waits up to 10 s for the first picture, so every shot includes
        // it.
        harness.MoreHooks = InstallPreviewPanel;
        std::unique_ptr<TForm1> form = MakeThreeRowWindow(harness, true);
        QVERIFY(form != nullptr);
        auto* panel = form->findChild<TPreviewPanel*>();
        QVERIFY(panel != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(panel->Surface()->HasPicture(), 10000);
        TForm1& window = *form;
        TForm6 update;
        TForm4 about;
        std::map<QString, QImage> shots;
        // The unskinned grab is stored first, so each look is compared with it as well as with
        // every look taken before.
        shots["designed"] = window.grab().toImage();
        QVERIFY(shots["designed"].save(folder + "/designed.png"));
        for (const TSkinEntry& entry : SkinTable()) {
            const QString value = QString::fromUtf8(entry.Value);
            QVERIFY(ApplySkinValue(&window, entry.Value));
            // A short event-loop wait lets the new sheet repaint before the grab.
            QTest::qWait(20);
            const QImage shot = window.grab().toImage();
            for (const auto& [other, image] : shots)
                QVERIFY2(image != shot, qPrintable(value + " looks like " + other));
            shots[value] = shot;
            QVERIFY(shot.save(folder + "/main-" + value + ".png"));

            QVERIFY(ApplySkinValue(&update, entry.Value));
            // Text and a half-full bar are filled in so the update window's memo and progress
            // styling show in its shot.
            update.findChild<QPlainTextEdit*>("Memo1")->setPlainText(
                QString::fromUtf8("发现新版本程序....\n软件名称:KaleonDAT格式转换器"));
            update.findChild<QProgressBar*>("ProgressBar1")->setValue(50);
            QVERIFY(update.grab().toImage().save(folder + "/update-" + value + ".png"));
            QVERIFY(ApplySkinValue(&about, entry.Value));
            about.adjustSize();
            QVERIFY(about.grab().toImage().save(folder + "/about-" + value + ".png"));
        }
        // 19 is the designed shot plus one per table entry. A repeated Value would overwrite a map
        // key and fail this count.
        QCOMPARE(shots.size(), size_t(19));

        // One sheet with every look side by side, in table order.
        const QSize cell(450, 300);
        // 4 columns by 5 rows holds up to 20 cells. Index 5 lands at column 1, row 1, that is at
        // (450, 300).
        QImage sheet(cell.width() * 4, cell.height() * 5, QImage::Format_RGB32);
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        int index = 0;
        for (const TSkinEntry& entry : SkinTable()) {
            const QImage& shot = shots[QString::fromUtf8(entry.Value)];
            const QPoint at((index % 4) * cell.width(), (index / 4) * cell.height());
            // Drawing into the cell rectangle scales the whole window grab down to 450 by 300.
            painter.drawImage(QRect(at, cell), shot);
            // A 70 by 22 black box in each cell's bottom-right corner carries the look's value in
            // white.
            painter.fillRect(
                QRect(at + QPoint(cell.width() - 70, cell.height() - 22), QSize(70, 22)),
                Qt::black);
            painter.setPen(Qt::white);
            painter.drawText(
                QRect(at + QPoint(cell.width() - 70, cell.height() - 22), QSize(70, 22)),
                Qt::AlignCenter, QString::fromUtf8(entry.Value));
            ++index;
        }
        // The painter is ended so it no longer holds the image when it is saved.
        painter.end();
        QVERIFY(sheet.save(folder + "/all-looks.png"));
        window.close();
    }
};

int main(int argc, char** argv) {
    SkinScreenshotsTest test;
    return RunWindowTests(argc, argv, test);
}
#include "skin_screenshots_test.moc"
