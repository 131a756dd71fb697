// The support windows on real widgets: the looks and the "皮肤" menu, "网上升级" against a local
// HTTP server, "关于", and the hooks the main window calls.
#include "about_window.h"
#include "desktop_opener.h"
#include "ff_logger.h"
#include "local_http_server.h"
#include "settings_file.h"
#include "skin_applier.h"
#include "skin_menu.h"
#include "skin_sample_window.h"
#include "skin_table.h"
#include "support_windows.h"
#include "update_window.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

// Only CollectMessages appends here, and only while it is installed as Qt's message handler;
// init() empties it before every test, so text from one test cannot count against another.
QStringList gMessages; // Qt's warnings while a test runs

// Keeps every message except debug ones, so warnings, critical and info texts all count, for
// example Qt's complaints about a style sheet it cannot parse; the context is ignored.
void CollectMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtDebugMsg)
        gMessages << text;
}

// Gives an empty string both for a missing file and for an empty one, so a caller cannot tell the
// two apart; the tests use it to read what the windows wrote to the configuration folder.
QString ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Writes the skin value through the same settings file the windows read, which sits in the current
// test's folder set up by init().
void WriteSkinSetting(const std::string& value) {
    TIniFile ini = settings::SystemIni();
    QVERIFY(WriteSkinValue(ini, value));
}

// Finds a child by type and object name; qFatal ends the whole run rather than failing one test,
// so a renamed widget stops everything with its name in the message.
template <class T>
T* Child(QWidget* parent, const char* name) {
    T* w = parent->findChild<T*>(QString::fromUtf8(name));
    if (w == nullptr)
        qFatal("no child %s", name);
    return w;
}

// Splitting on '\n' turns a blank line in the report into an empty string in the list, which the
// expected "newer" rows rely on.
QStringList MemoLines(TForm6& form) {
    return Child<QPlainTextEdit>(&form, "Memo1")->toPlainText().split('\n');
}

// Label5 is the update window's status line, which the checks below follow through each stage.
QString Status(TForm6& form) {
    return Child<QLabel>(&form, "Label5")->text();
}

} // namespace

// Each test gets a fresh configuration folder and a reset opener, log and message list from
// init(), so settings and update descriptions written by one test are never seen by the next.
class SupportWindowsTest : public QObject {
    Q_OBJECT

private:
    // Replaced in init() before every test; destroying the previous QTemporaryDir removes the
    // folder, with its files, that the last test used.
    std::unique_ptr<QTemporaryDir> config_;
    // Created once for the whole run; its OnLog appends each message to logLines_.
    std::unique_ptr<TFFLogger> logger_;
    QStringList logLines_;

    // Path of a file such as "system.ini" or "update.ini" inside the current test's configuration
    // folder.
    QString ConfigPath(const char* name) const { return config_->filePath(name); }

private slots:
    // aMissingSheetKeepsTheLookAndLogsOneLine counts logLines_ right after the call that logs,
    // without spinning the event loop, so OnLog must run at the time of the log call with
    // TriggerEventInMainThread off.
    void initTestCase() {
        logger_ = std::make_unique<TFFLogger>();
        logger_->TriggerEventInMainThread = false;
        logger_->OnLog = [this](const TFFBaseComponent*, uint32_t, TLogLevel,
                                const std::string& message) {
            logLines_ << QString::fromStdString(message);
        };
    }

    // KALEONDAT_CONFIG_DIR sends all settings to the new empty folder, and clearing the skin and
    // update variables returns each test to the compiled-in sheets and the default update address.
    void init() {
        config_ = std::make_unique<QTemporaryDir>();
        qputenv("KALEONDAT_CONFIG_DIR", config_->path().toUtf8());
        qunsetenv("KALEONDAT_SKIN_DIR");
        qunsetenv("KALEONDAT_UPDATE_URL");
        RecordingDesktopOpener().Clear();
        logLines_.clear();
        gMessages.clear();
    }

    // Removing the handler here also covers a test that fails between installing CollectMessages
    // and removing it.
    void cleanup() { qInstallMessageHandler(nullptr); }

    // ---- looks ----

    void noSettingKeepsTheDesignedLookAndWritesNothing() {
        // With no settings file at all, ApplySkin returns false, leaves both windows without a
        // sheet and does not create system.ini by reading.
        TSkinSampleWindow window;
        TForm4 about;
        QVERIFY(!ApplySkin(&window));
        about.show();
        QVERIFY(window.styleSheet().isEmpty());
        QVERIFY(about.styleSheet().isEmpty());
        QVERIFY(!QFile::exists(ConfigPath("system.ini")));
        // A settings file without the section behaves the same.
        TIniFile ini = settings::SystemIni();
        // A file holding only an unrelated OutPath section must still count as having no skin
        // setting.
        QVERIFY(ini.WriteString("OutPath", "OutPath", "/tmp"));
        QVERIFY(!ApplySkin(&window));
        QVERIFY(window.styleSheet().isEmpty());
    }

    void menuChoiceRestylesTheMainWindowAtOnceAndAnOpenDialogOnItsNextShowing() {
        WriteSkinSetting("skin15");
        TSkinSampleWindow window;
        QVERIFY(ApplySkin(&window));
        FillSkinMenu(window.SkinMenu(), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TForm4 about;
        about.show();
        // The dialog takes the skin in force when it is shown and records which one in its kdSkin
        // property.
        QCOMPARE(about.property("kdSkin").toString(), QString("skin15"));
        const QImage before = window.grab().toImage();

        const QList<QAction*> actions = window.SkinMenu()->actions();
        // The menu has 17 actions; entry 1, "冬天的色彩皮肤", is the one that maps to skin18, as the
        // checks after the trigger show.
        QCOMPARE(actions.size(), 17);
        QCOMPARE(actions[1]->text(), QString::fromUtf8("冬天的色彩皮肤"));
        // The checked action is the one whose object name equals the stored value, here skin15.
        QVERIFY(window.SkinMenu()->findChild<QAction*>("skin15")->isChecked());
        // Triggering an entry both writes SetSkin to system.ini and restyles the main window at
        // once.
        actions[1]->trigger();

        QCOMPARE(QString::fromStdString(ReadSkinValue(settings::SystemIni())), QString("skin18"));
        QVERIFY(ReadText(ConfigPath("system.ini")).contains("SetSkin=skin18"));
        QCOMPARE(window.styleSheet(), LoadSkinSheet("skin18"));
        // Comparing grabs proves that the change reached the painted pixels, not only the sheet
        // string.
        QVERIFY(window.grab().toImage() != before);
        // The open dialog keeps its look until it is shown again.
        QCOMPARE(about.property("kdSkin").toString(), QString("skin15"));
        QCOMPARE(about.styleSheet(), LoadSkinSheet("skin15"));
        about.hide();
        // Hiding and showing again is what makes the dialog read the setting again and switch to
        // skin18.
        about.show();
        QCOMPARE(about.styleSheet(), LoadSkinSheet("skin18"));
    }

    void skin17ByHandGivesTheRoyaleLook() {
        WriteSkinSetting("skin17");
        TSkinSampleWindow window;
        QVERIFY(ApplySkin(&window));
        QCOMPARE(window.styleSheet(), LoadSkinSheet("skin17"));
        // The skin17 sheet text itself carries the word Royale, which is how this look is
        // recognised.
        QVERIFY(window.styleSheet().contains("Royale"));
    }

    void aValueOfNoLookChangesNothing() {
        TSkinSampleWindow window;
        // skin3 is applied first to give a known sheet that every failed value below must leave
        // untouched.
        QVERIFY(ApplySkinValue(&window, "skin3"));
        const QString sheet = window.styleSheet();
        // None of these values names a look: matching is case-sensitive, as "SKIN3" shows,
        // "skin19" has no entry, and an empty value is refused like the rest.
        for (const char* value : {"other", "Error", "skin19", "SKIN3", ""}) {
            WriteSkinSetting(value);
            QVERIFY(!ApplySkin(&window));
            QCOMPARE(window.styleSheet(), sheet);
        }
    }

    void theOldFileLooksOfMsnAndWmp10BringTheApplicationBack() {
        TSkinSampleWindow window;
        // Each pair is a value and whether applying it restores a minimized window: skin2 and
        // skin3 do, skin6 does not.
        for (const std::pair<const char*, bool>& c :
             {std::pair<const char*, bool>{"skin2", true}, {"skin3", true}, {"skin6", false}}) {
            // Minimizing before each apply gives every case the same starting state, so one case
            // cannot settle the next.
            window.showMinimized();
            QVERIFY(window.isMinimized());
            QVERIFY(ApplySkinValue(&window, c.first));
            QCOMPARE(!window.isMinimized(), c.second);
        }
    }

    void aMissingSheetKeepsTheLookAndLogsOneLine() {
        TSkinSampleWindow window;
        // skin7 comes from the compiled-in sheets, because init() unset KALEONDAT_SKIN_DIR.
        QVERIFY(ApplySkinValue(&window, "skin7"));
        QTemporaryDir emptySkins;
        // Pointing the skin folder at an empty directory leaves skin9.qss with nothing to read.
        qputenv("KALEONDAT_SKIN_DIR", emptySkins.path().toUtf8());
        QVERIFY(!ApplySkinValue(&window, "skin9"));
        // The window must still carry the compiled-in skin7 sheet, so the expected text is loaded
        // with the override removed.
        QCOMPARE(window.styleSheet(), LoadSkinSheetCompiled("skin7"));
        // Exactly one log line is written, and it names the file that could not be read.
        QCOMPARE(logLines_.size(), 1);
        QVERIFY(logLines_[0].contains("skin9.qss"));
        // A readable sheet from that folder is used.
        QFile custom(emptySkins.filePath("skin9.qss"));
        QVERIFY(custom.open(QIODevice::WriteOnly));
        custom.write("QWidget { color: #000000; }");
        custom.close();
        // Once skin9.qss exists in the override folder, its text is used word for word as the
        // sheet.
        QVERIFY(ApplySkinValue(&window, "skin9"));
        QCOMPARE(window.styleSheet(), QString("QWidget { color: #000000; }"));
    }

    void everySheetLoadsWithoutStyleSheetWarnings() {
        TSkinSampleWindow window;
        TForm6 update;
        TForm4 about;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The handler is installed only after the window is exposed, so only messages from
        // applying and painting the sheets are collected.
        qInstallMessageHandler(CollectMessages);
        // Every table entry goes to all three window kinds; grab() forces a paint, which is when
        // Qt parses a sheet and reports problems with it.
        for (const TSkinEntry& entry : SkinTable()) {
            QVERIFY(ApplySkinValue(&window, entry.Value));
            QVERIFY(ApplySkinValue(&update, entry.Value));
            QVERIFY(ApplySkinValue(&about, entry.Value));
            window.grab();
            update.grab();
            about.grab();
        }
        qInstallMessageHandler(nullptr);
        // On failure the collected messages are printed, so the offending sheet can be seen.
        QVERIFY2(gMessages.isEmpty(), qPrintable(gMessages.join('\n')));

        // The watch works: a sheet Qt cannot parse is reported.
        qInstallMessageHandler(CollectMessages);
        // An unclosed brace must produce a message; otherwise an empty gMessages above would prove
        // nothing.
        QWidget broken;
        broken.setStyleSheet("QWidget { color: #000000; ");
        broken.grab();
        qInstallMessageHandler(nullptr);
        QVERIFY(!gMessages.isEmpty());
    }

    // ---- "网上升级" ----

    void updateResults_data() {
        // Each row gives the body the server sends, the final status, the expected memo lines and
        // whether "开始下载" ends up enabled.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("download");
        const QString upToDate = QString::fromUtf8("没有检测到新版本,现在使用的为最新版本!");
        // A new value of 1.63 counts as up to date; this row also shows that \r\n line ends are
        // accepted.
        QTest::newRow("same version") << QByteArray("[version]\r\nnew=1.63\r\n") << upToDate
                                      << QStringList{upToDate} << false;
        const QStringList newer = {
            QString::fromUtf8("发现新版本程序...."),
            QString::fromUtf8("软件名称:KaleonDAT格式转换器"),
            QString::fromUtf8("最新版本:1.70"),
            QString::fromUtf8("更新日期:2026-12-01"),
            QString::fromUtf8("软件大小:25.3 MB"),
            QString::fromUtf8("下载链接:https://kaleondat.example.org/download/kd-1.70.deb"),
            QString(),
            QString::fromUtf8("检测完成,您可以点击<开始下载>按钮打开下载最新升级版本。"
                              "推荐您使用（网际快车）软件下载。")};
        QTest::newRow("newer") << QByteArray("[version]\nnew=1.70\ndate=2026-12-01\n"
                                             "links1=https://kaleondat.example.org/download/"
                                             "kd-1.70.deb\nsize=25.3 MB\n")
                               << QString::fromUtf8("发现新版本程序,您可以升级下载新版本。")
                               << newer << true;
        // 1.50 is offered just as 1.70 is, so in these rows only 1.63 counts as up to date; a
        // lower number is not treated as older.
        QStringList older = newer;
        older[2] = QString::fromUtf8("最新版本:1.50");
        QTest::newRow("older still offered")
            << QByteArray("[version]\nnew=1.50\ndate=2026-12-01\nlinks1=https://kaleondat.example."
                          "org/download/kd-1.70.deb\nsize=25.3 MB\n")
            << QString::fromUtf8("发现新版本程序,您可以升级下载新版本。") << older << true;
    }

    void updateResults() {
        QFETCH(QByteArray, body);
        QFETCH(QString, status);
        QFETCH(QStringList, lines);
        QFETCH(bool, download);
        TLocalHttpServer server;
        QVERIFY(server.Listen());
        server.Body = body;
        // The window takes its check address from KALEONDAT_UPDATE_URL, here the local server.
        qputenv("KALEONDAT_UPDATE_URL", server.Url().toUtf8());

        TForm6 form;
        form.show();
        auto* check = Child<QPushButton>(&form, "Button1");
        auto* start = Child<QPushButton>(&form, "Button2");
        auto* progress = Child<QProgressBar>(&form, "ProgressBar1");
        QCOMPARE(Status(form), QString::fromUtf8("状态信息:"));
        QVERIFY(!start->isEnabled());
        QTest::mouseClick(check, Qt::LeftButton);
        // The status text and the progress value of 20 are set on the click itself, before any
        // reply arrives.
        QCOMPARE(Status(form), QString::fromUtf8("正在连接软件网站...."));
        QCOMPARE(progress->value(), 20);
        // QTRY_COMPARE spins the event loop until the reply has been handled.
        QTRY_COMPARE(Status(form), status);
        QCOMPARE(MemoLines(form), lines);
        QCOMPARE(progress->value(), 100);
        QCOMPARE(start->isEnabled(), download);
        // The body is saved byte for byte as update.ini in the configuration folder.
        QCOMPARE(ReadText(ConfigPath("update.ini")).toUtf8(), body);

        if (download) {
            // "开始下载" hands the link to the recording opener and clears the memo, but leaves the
            // window open.
            QTest::mouseClick(start, Qt::LeftButton);
            QCOMPARE(
                RecordingDesktopOpener().Opened(),
                std::vector<std::string>{"https://kaleondat.example.org/download/kd-1.70.deb"});
            QVERIFY(Child<QPlainTextEdit>(&form, "Memo1")->toPlainText().isEmpty());
            QVERIFY(form.isVisible());
            // Pressing "检测升级" again repeats the whole check.
            QTest::mouseClick(check, Qt::LeftButton);
            // Requests reaching 2 proves that the second click made a new request rather than
            // reusing the first reply.
            QTRY_COMPARE(server.Requests, 2);
            QTRY_COMPARE(Status(form), status);
        }
        // Showing the window again returns it to its first state and keeps the link.
        form.hide();
        form.show();
        QCOMPARE(Status(form), QString::fromUtf8("状态信息:"));
        QCOMPARE(progress->value(), 0);
        QVERIFY(!start->isEnabled());
        QVERIFY(Child<QPlainTextEdit>(&form, "Memo1")->toPlainText().isEmpty());
        QCOMPARE(form.DownloadLink().empty(), !download);
    }

    void updateFailures_data() {
        // Each kind is turned into a server mode or an address in updateFailures.
        QTest::addColumn<QString>("kind");
        QTest::newRow("no server") << "closed";
        QTest::newRow("404") << "404";
        QTest::newRow("time-out") << "silent";
        QTest::newRow("no address") << "empty";
        QTest::newRow("not a URL") << "garbage";
        QTest::newRow("too large") << "huge";
    }

    void updateFailures() {
        QFETCH(QString, kind);
        // An earlier description must survive a failed download whole.
        QFile earlier(ConfigPath("update.ini"));
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("[version]\nnew=1.63\n");
        earlier.close();

        TLocalHttpServer server;
        QVERIFY(server.Listen());
        QString url = server.Url();
        if (kind == "closed") {
            // closed is destroyed at the end of this block, so url then points at a port where
            // nothing listens.
            TLocalHttpServer closed;
            QVERIFY(closed.Listen());
            url = closed.Url(); // nothing listens there once it is gone
        } else if (kind == "404") {
            server.Mode = TLocalHttpServer::TMode::NotFound;
        } else if (kind == "silent") {
            server.Mode = TLocalHttpServer::TMode::Silent;
        } else if (kind == "empty") {
            url.clear();
        } else if (kind == "garbage") {
            url = "not a url at all";
        } else if (kind == "huge") {
            // A description followed by 200 KiB of filler must fail like the other kinds.
            server.Body = "[version]\nnew=1.70\n" + QByteArray(200 * 1024, 'x');
        }
        qputenv("KALEONDAT_UPDATE_URL", url.toUtf8());

        TForm6 form;
        // A 600 ms timeout lets the silent server fail well within the 5000 ms wait below.
        form.SetTimeoutMs(600);
        form.show();
        QTest::mouseClick(Child<QPushButton>(&form, "Button1"), Qt::LeftButton);
        const QString failed = QString::fromUtf8("连接失败!可能网络忙或没连接到网络...");
        QTRY_COMPARE_WITH_TIMEOUT(Status(form), failed, 5000);
        QCOMPARE(MemoLines(form), QStringList{failed});
        // Progress stays at 20, the value set at the click, and "检测升级" is enabled again for
        // another try.
        QCOMPARE(Child<QProgressBar>(&form, "ProgressBar1")->value(), 20);
        QVERIFY(!Child<QPushButton>(&form, "Button2")->isEnabled());
        QVERIFY(Child<QPushButton>(&form, "Button1")->isEnabled());
        QCOMPARE(ReadText(ConfigPath("update.ini")), QString("[version]\nnew=1.63\n"));
        // No temporary file left beside it.
        QCOMPARE(QDir(config_->path()).entryList(QDir::Files), QStringList{"update.ini"});
    }

    void aLinkThatIsNotAWebAddressIsRefused() {
        TLocalHttpServer server;
        QVERIFY(server.Listen());
        // The link has the file: scheme rather than http or https.
        server.Body = "[version]\nnew=1.70\nlinks1=file:///etc/passwd\n";
        qputenv("KALEONDAT_UPDATE_URL", server.Url().toUtf8());
        TForm6 form;
        form.show();
        QTest::mouseClick(Child<QPushButton>(&form, "Button1"), Qt::LeftButton);
        // The check still enables "开始下载"; the refusal comes only when it is pressed.
        QTRY_VERIFY(Child<QPushButton>(&form, "Button2")->isEnabled());
        QTest::mouseClick(Child<QPushButton>(&form, "Button2"), Qt::LeftButton);
        QVERIFY(RecordingDesktopOpener().Opened().empty());
        // On refusal the memo is replaced by one line naming the rejected link.
        QCOMPARE(MemoLines(form),
                 QStringList{QString::fromUtf8(
                     "下载链接不是http或https网址,已拒绝打开:file:///etc/passwd")});
    }

    void theWindowKeepsRespondingDuringASlowDownloadAndCanBeClosed() {
        TLocalHttpServer server;
        QVERIFY(server.Listen());
        server.Mode = TLocalHttpServer::TMode::Trickle;
        // The 19-byte body at 40 ms per step takes about 760 ms to arrive, going by the wait
        // computed further down.
        server.TrickleMs = 40;
        server.Body = "[version]\nnew=1.63\n";
        qputenv("KALEONDAT_UPDATE_URL", server.Url().toUtf8());
        TForm6 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        // A heartbeat on the GUI thread: the longest gap between its ticks while the check runs.
        QElapsedTimer clock;
        // last starts at 0, so the first gap is measured from clock.start().
        qint64 last = 0, longestGapMs = 0;
        QTimer heartbeat;
        QObject::connect(&heartbeat, &QTimer::timeout, [&]() {
            const qint64 now = clock.elapsed();
            longestGapMs = std::max(longestGapMs, now - last);
            last = now;
        });
        clock.start();
        heartbeat.start(10);
        QTest::mouseClick(Child<QPushButton>(&form, "Button1"), Qt::LeftButton);
        // Button1 is disabled as soon as a check starts, so only one check runs at a time.
        QVERIFY(!Child<QPushButton>(&form, "Button1")->isEnabled()); // one check at a time
        QTRY_COMPARE_WITH_TIMEOUT(
            Status(form), QString::fromUtf8("没有检测到新版本,现在使用的为最新版本!"), 10000);
        heartbeat.stop();
        // A 250 ms bound sits far below the roughly 760 ms the trickled body takes to arrive, so a
        // GUI thread stalled on the download would fail here.
        QVERIFY2(longestGapMs < 250, qPrintable(QString("longest gap %1 ms").arg(longestGapMs)));

        // Closing during a check abandons it; nothing of it is kept.
        QFile::remove(ConfigPath("update.ini"));
        QTest::mouseClick(Child<QPushButton>(&form, "Button1"), Qt::LeftButton);
        // 100 ms gives the second check time to start before the window is closed.
        QTest::qWait(100);
        // Button3 ("返回") hides the window while the check is still running.
        QTest::mouseClick(Child<QPushButton>(&form, "Button3"), Qt::LeftButton);
        QVERIFY(!form.isVisible());
        // 19 bytes × 40 ms + 200 = 960 ms, longer than the body takes, so a check still running
        // would have written its file by now.
        QTest::qWait(server.Body.size() * server.TrickleMs + 200);
        QVERIFY(!QFile::exists(ConfigPath("update.ini")));
        QCOMPARE(QDir(config_->path()).entryList(QDir::Files), QStringList{});
        // Showing the window again must give the first state with Button1 enabled, proving the
        // abandoned check left no busy state behind.
        form.show();
        QCOMPARE(Status(form), QString::fromUtf8("状态信息:"));
        QVERIFY(Child<QPushButton>(&form, "Button1")->isEnabled());
    }

    void updateWindowTexts() {
        TForm6 form;
        QCOMPARE(form.windowTitle(), QString::fromUtf8("网上升级"));
        const std::pair<const char*, const char*> texts[] = {
            {"Label1", "软件更新步骤:"},
            {"Label2", "1.请确认您已经连接到网上,如果您设置了防火墙,必须允许程序通过."},
            {"Label3", "2.检测软件是否有新版本,如果有点击下载按钮."},
            {"Label4", "3.软件更新可能需要30秒--几分钟,这期间请您耐心等待..."},
            {"Label5", "状态信息:"}};
        for (const auto& [name, text] : texts)
            QCOMPARE(Child<QLabel>(&form, name)->text(), QString::fromUtf8(text));
        const std::pair<const char*, const char*> buttons[] = {
            {"Button1", "检测升级"}, {"Button2", "开始下载"}, {"Button3", "返回"}};
        for (const auto& [name, text] : buttons) {
            QCOMPARE(Child<QPushButton>(&form, name)->text(), QString::fromUtf8(text));
            // Each button's accessible name matches its visible text.
            QCOMPARE(Child<QPushButton>(&form, name)->accessibleName(), QString::fromUtf8(text));
        }
        QVERIFY(Child<QProgressBar>(&form, "ProgressBar1")->isTextVisible());
        QCOMPARE(Child<QProgressBar>(&form, "ProgressBar1")->maximum(), 100);
        QVERIFY(Child<QPlainTextEdit>(&form, "Memo1")->isReadOnly());
    }

    // ---- "关于" ----

    void aboutShowsItsTextsAndOpensItsLinks() {
        // Texts, picture and links are checked after show(), when the dialog has filled them in.
        TForm4 about;
        about.show();
        QCOMPARE(about.windowTitle(), QString::fromUtf8("关于"));
        QCOMPARE(Child<QLabel>(&about, "Label1")->text(),
                 QString::fromUtf8("KaleonDAT格式转换器 8.4.8"));
        QVERIFY(!Child<QLabel>(&about, "Label2")->text().isEmpty());
        QVERIFY(!Child<QLabel>(&about, "Image1")->pixmap().isNull());
        // The address and mail labels are built from the configured maker links with fixed
        // prefixes.
        const TMakerLinks links = TMakerLinks::Configured();
        QCOMPARE(Child<QLabel>(&about, "Label3")->text(),
                 QString::fromUtf8("网址：") + QString::fromStdString(links.WebSite));
        QCOMPARE(Child<QLabel>(&about, "Label4")->text(),
                 QString::fromUtf8("联系信箱：") + QString::fromStdString(links.SupportMail));
        // Equal minimum and maximum sizes are what make the dialog fixed in size.
        QCOMPARE(about.minimumSize(), about.maximumSize()); // fixed size

        // A click on Label3 opens the site, and Return on the focused Label4 opens the mail
        // address with "mailto:" in front.
        QTest::mouseClick(Child<QLabel>(&about, "Label3"), Qt::LeftButton);
        Child<QLabel>(&about, "Label4")->setFocus();
        QTest::keyClick(Child<QLabel>(&about, "Label4"), Qt::Key_Return);
        QCOMPARE(RecordingDesktopOpener().Opened(),
                 (std::vector<std::string>{links.WebSite, "mailto:" + links.SupportMail}));

        QTest::mouseClick(Child<QPushButton>(&about, "Button1"), Qt::LeftButton);
        QVERIFY(!about.isVisible());
        // Button1 closes the dialog as accepted.
        QCOMPARE(about.result(), int(QDialog::Accepted));
    }

    void anEmptyLinkOpensNothing() {
        // A site of only spaces and an empty mail: neither link opens, and the mail label shows
        // only its prefix.
        TForm4 about(nullptr, TMakerLinks{"  ", ""});
        about.show();
        QCOMPARE(Child<QLabel>(&about, "Label4")->text(), QString::fromUtf8("联系信箱："));
        QTest::mouseClick(Child<QLabel>(&about, "Label3"), Qt::LeftButton);
        QTest::mouseClick(Child<QLabel>(&about, "Label4"), Qt::LeftButton);
        QVERIFY(RecordingDesktopOpener().Opened().empty());
    }

    // ---- the hooks of the main window ----

    void installedHooksDriveTheWindowsAndLinks() {
        // InstallSupportWindows must fill every one of the hooks checked just below.
        TMainWindowHooks hooks;
        InstallSupportWindows(hooks);
        QVERIFY(hooks.ApplySkin && hooks.FillSkinMenu && hooks.OpenHelp && hooks.ShowUpdate &&
                hooks.OpenWebSite && hooks.OpenSupportMail && hooks.ShowAbout);
        TSkinSampleWindow window;
        WriteSkinSetting("skin5");
        // The ApplySkin hook reads the skin5 setting written just before.
        hooks.ApplySkin(&window);
        QCOMPARE(window.styleSheet(), LoadSkinSheet("skin5"));
        QMenu menu;
        hooks.FillSkinMenu(&menu, &window);
        QCOMPARE(menu.actions().size(), 17);

        const TMakerLinks links = TMakerLinks::Configured();
        hooks.OpenWebSite(&window);
        hooks.OpenSupportMail(&window);
        QCOMPARE(RecordingDesktopOpener().Opened(),
                 (std::vector<std::string>{links.WebSite, "mailto:" + links.SupportMail}));

        RecordingDesktopOpener().Clear();
        QTemporaryDir help;
        qputenv("KALEONDAT_HELP_DIR", help.path().toUtf8());
        hooks.OpenHelp(&window); // no page: nothing opens, nothing is shown
        QVERIFY(RecordingDesktopOpener().Opened().empty());
        // An empty index.html is enough; the opener receives the page's full path.
        QFile page(help.filePath("index.html"));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.close();
        hooks.OpenHelp(&window);
        QCOMPARE(RecordingDesktopOpener().Opened(),
                 std::vector<std::string>{help.filePath("index.html").toStdString()});
        qunsetenv("KALEONDAT_HELP_DIR");

        // The modal windows, each answered by a timer armed before it runs; each is one window
        // shown again and again, with the look of the moment.
        for (const char* name : {"Form4", "Form6", "Form4"}) {
            QString seen;
            // ShowAbout and ShowUpdate block in the dialog's own event loop, so a zero-delay timer
            // armed before the call fires inside that loop, records name and kdSkin, and rejects
            // to let the call return.
            QTimer::singleShot(0, [&seen]() {
                if (QWidget* modal = QApplication::activeModalWidget()) {
                    seen = modal->objectName() + " " + modal->property("kdSkin").toString();
                    static_cast<QDialog*>(modal)->reject();
                }
            });
            if (QString(name) == "Form4")
                hooks.ShowAbout(&window);
            else
                hooks.ShowUpdate(&window);
            // skin5 was stored earlier, so each dialog must show with it.
            QCOMPARE(seen, QString(name) + " skin5");
        }
        // Exactly two top-level Form4/Form6 widgets means the second ShowAbout reused the first
        // dialog instead of creating another.
        int forms = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            forms += w->objectName() == "Form4" || w->objectName() == "Form6";
        QCOMPARE(forms, 2);
    }

private:
    // Loads the compiled-in sheet by clearing KALEONDAT_SKIN_DIR for this one call, then putting
    // the saved value back.
    static QString LoadSkinSheetCompiled(const std::string& value) {
        const QByteArray saved = qgetenv("KALEONDAT_SKIN_DIR");
        qunsetenv("KALEONDAT_SKIN_DIR");
        const QString sheet = LoadSkinSheet(value);
        qputenv("KALEONDAT_SKIN_DIR", saved);
        return sheet;
    }
};

// QTEST_MAIN creates the QApplication and runs the private slots, with init() and cleanup() around
// each test.
QTEST_MAIN(SupportWindowsTest)
#include "support_windows_test.moc"
