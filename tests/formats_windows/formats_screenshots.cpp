// Screenshots of the add path's windows under Xvfb, saved for people to look at: the catalogue on
// each tab, the option window for a video and an audio format, the information window for the
// DAT fixture, and one sheet of every catalogue picture.
#include "catalog_list.h"
#include "catalog_pictures.h"
#include "engine_duration_source.h"
#include "ff_loader.h"
#include "file_info_window.h"
#include "fixtures.h"
#include "format_catalog_data.h"
#include "format_catalog_window.h"
#include "option_settings_window.h"

#include "av_probe.h"

#include <QCheckBox>
#include <QDir>
#include <QPainter>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

// Each slot writes one or more PNG files for viewing and fails only when a window cannot be
// exposed or grabbed, or a file cannot be saved. Save relies on folder_, which initTestCase sets
// before any other slot runs.
class FormatsScreenshotsTest : public QObject {
    Q_OBJECT

private:
    // Target folder for the PNG files: KD_SCREENSHOT_DIR when set, else the system temporary
    // directory.
    QString folder_;

    // Waits for the window to be exposed plus 50 ms so its first paint has landed before the grab.
    // A failing QVERIFY here returns from Save only, but the failure is still recorded against the
    // calling slot.
    void Save(QWidget& window, const QString& name) {
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(50);
        const QImage shot = window.grab().toImage();
        QVERIFY(!shot.isNull());
        QVERIFY(shot.save(folder_ + "/" + name + ".png"));
    }

private slots:
    void initTestCase() {
        folder_ = qEnvironmentVariable("KD_SCREENSHOT_DIR", QDir::tempPath());
        QVERIFY(QDir().mkpath(folder_));
        // The engine libraries are loaded once, up front, because the option and information
        // windows read real media through them.
        QVERIFY(FFLoader().LoadLibs(kEngineLibraries));
    }

    void catalogueOnEveryTab() {
        TForm7 form;
        form.show();
        auto* tabs = form.findChild<QTabWidget*>("PageControl1");
        for (int page = 0; page < kCatalogTabCount; ++page) {
            QTabBar* bar = tabs->tabBar();
            // The tab is switched by a mouse click at the centre of its tab rectangle, as a user
            // would, and files are numbered from 1: form7-tab1, form7-tab2 and so on.
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
            Save(form, QString("form7-tab%1").arg(page + 1));
        }
    }

    void optionWindowForVideoAndAudio() {
        TEngineDurationSource durations;
        const std::string source = fixtures::Path(fixtures::Fixture::VcdPalDat);
        // Codes 1, 515 and 209 give one file each, form8-code1 and so on. Only code 1 ticks the
        // range box (CheckBox4), so one shot shows the time fields enabled.
        for (int code : {1, 515, 209}) {
            TPendingOutputSettings pending;
            TForm8 form(nullptr, &durations);
            form.BeginAdd(pending, true);
            form.SetContext(
                {code, source, QDir::homePath().toStdString() + "/Video_Directory", {}});
            form.show();
            if (code == 1)
                QTest::mouseClick(form.findChild<QCheckBox*>("CheckBox4"), Qt::LeftButton);
            Save(form, QString("form8-code%1").arg(code));
        }
    }

    void informationWindowForTheDat() {
        TForm9 form;
        TAVProbe probe;
        form.SetFields(ReadMediaInfo(probe, fixtures::Path(fixtures::Fixture::VcdPalDat)));
        form.show();
        Save(form, "form9-vcd_pal");
    }

    void everyPicture() {
        // One row per tab, every picture index of its list with the index under it.
        const int cell = 72;
        int widest = 0;
        for (const TCatalogTab& tab : CatalogTabs())
            widest = std::max(widest, tab.PictureCount);
        // The sheet is 20 cells of 72 px across (1440 px) and 16 rows down (1152 px). That is two
        // rows for each of eight tabs at up to 40 pictures a tab; the image is cropped to the rows
        // used at the end.
        QImage sheet(cell * 20, cell * 2 * 8, QImage::Format_RGB32);
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        int line = 0;
        for (int page = 0; page < kCatalogTabCount; ++page) {
            const int count = CatalogTabs()[static_cast<std::size_t>(page)].PictureCount;
            for (int i = 0; i < count; ++i) {
                const QPoint at((i % 20) * cell + 6, (line + i / 20) * cell + 2);
                painter.drawPixmap(at, CatalogPicture(page, i));
                // The index is drawn in a 60 by 12 px band 58 px below the picture's top, so it
                // sits under the picture inside its 72 px cell.
                painter.drawText(QRect(at + QPoint(0, 58), QSize(60, 12)), Qt::AlignCenter,
                                 QString::number(i));
            }
            // Rounds up to whole rows: 39 pictures take (39 + 19) / 20 = 2 rows, and 20 pictures
            // take 1.
            line += (count + 19) / 20;
        }
        painter.end();
        // The longest list holds 39 pictures, which keeps every tab within the two rows the sheet
        // height allows for.
        QVERIFY(widest == 39);
        QVERIFY(sheet.copy(0, 0, sheet.width(), line * cell).save(folder_ + "/pictures.png"));
    }
};

QTEST_MAIN(FormatsScreenshotsTest)
#include "formats_screenshots.moc"
