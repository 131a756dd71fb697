// The add path through the real dialogs: the open-file dialogs' filters, the installed hooks,
// and the main window's model adding files with the catalogue and option window answered by a
// user, compared with what the command line's scripted catalogue gives for the same choices.
#include "add_path_test.h"

#include "catalog_list.h"
#include "engine_duration_source.h"
#include "fixtures.h"
#include "format_catalog_window.h"
#include "format_windows.h"
#include "modal_script.h"
#include "option_settings_window.h"
#include "records_json.h"
#include "scripted_catalog.h"
#include "source_file_dialogs.h"
#include "source_file_filters.h"
#include "window_test_support.h"
#include "workbench_model.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <nlohmann/json.hpp>

namespace {

// The main window's dialogs as the hooks give them; messages and log lines recorded.
class TWindowUi : public IWorkbenchUi {
public:
    // Each dialog request goes to the hooks with no parent window. Messages and log lines are kept
    // for the test, every question is answered yes, and previews do nothing.
    explicit TWindowUi(TMainWindowHooks& hooks) : hooks_(hooks) {}
    // Kept so a test can assert that an add showed no message.
    std::vector<TUserMessage> Messages;
    std::vector<std::string> Log;

    std::optional<std::string> ChooseOneFile() override { return hooks_.ChooseOneFile(nullptr); }
    std::optional<std::vector<std::string>> ChooseManyFiles() override {
        return hooks_.ChooseManyFiles(nullptr);
    }
    bool ShowCatalog(const TCatalogRequest& request) override {
        return hooks_.ShowCatalog(nullptr, request);
    }
    void ShowMessage(const TUserMessage& message, TMessageIcon) override {
        Messages.push_back(message);
    }
    bool Confirm(const TUserMessage&) override { return true; }
    void LogLine(const std::string& line) override { Log.push_back(line); }
    void ClearLog() override {}
    void StartPreview(const std::string&) override {}
    void StopPreview() override {}

private:
    // Held by reference, so the hooks must outlive this object.
    TMainWindowHooks& hooks_;
};

// The command line's catalogue: the same choices written down in advance.
class TScriptUi : public TWindowUi {
public:
    // Only the single-file choice and the catalogue are replaced. Choosing several files, messages
    // and the log still go through TWindowUi.
    TScriptUi(TMainWindowHooks& hooks, std::string file, TFormatScript script)
        : TWindowUi(hooks), file_(std::move(file)), script_(std::move(script)),
          catalog_(&durations_) {}
    std::optional<std::string> ChooseOneFile() override { return file_; }
    bool ShowCatalog(const TCatalogRequest& request) override {
        std::string error;
        std::optional<TUserMessage> message;
        // The error text and the message are discarded; the model only needs whether the script
        // confirmed.
        return catalog_.Run(request, script_, error, message);
    }

private:
    std::string file_;
    TFormatScript script_;
    // Declared before catalog_, so it is constructed first and the pointer catalog_ receives
    // refers to a built object. Swapping the two declarations would hand it an unconstructed one.
    TEngineDurationSource durations_;
    TScriptedCatalog catalog_;
};

// Opening folders and powering off do nothing, so a finished conversion cannot act on the machine.
class TNoPlatform : public IWorkbenchPlatform {
public:
    void OpenFolder(const std::string&) override {}
    void PowerOff() override {}
};

// Lists the names the dialog's own list view shows for its current folder. When there is no such
// child, as with a native dialog, the set stays empty and the QTRY checks that use it time out.
QSet<QString> VisibleFiles(QFileDialog& dialog) {
    auto* view = dialog.findChild<QListView*>("listView");
    QSet<QString> names;
    if (view == nullptr)
        return names;
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row)
        names << view->model()->index(row, 0, root).data().toString();
    return names;
}

// What a user types into the dialog's file name field.
void TypeFileName(QFileDialog* dialog, const QString& text) {
    auto* edit = Child<QLineEdit>(dialog, "fileNameEdit");
    // Focus and selectAll come first so the typed text replaces whatever name the dialog already
    // shows.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

void Touch(const QString& path) {
    QFile file(path);
    // Opening for writing creates an empty file. On failure QVERIFY records it and returns from
    // this helper only.
    QVERIFY(file.open(QIODevice::WriteOnly));
}

QString Folder(const QString& name) {
    const QString path = TestRoot() + "/" + name;
    // Removed and recreated so files from an earlier run appear neither in the dialogs nor among
    // the outputs.
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

std::string Copy(fixtures::Fixture which, const QString& path) {
    // QFile::copy does not overwrite an existing file, so any old copy is removed first.
    QFile::remove(path);
    QFile::copy(Q(fixtures::Path(which)), path);
    return path.toStdString();
}

// The two adds write to different folders, so their output records can only match once the file
// name is dropped.
nlohmann::json WithoutFileName(nlohmann::json json) {
    json.erase("FileName");
    return json;
}

void ClickButton(QWidget* window, const char* name) {
    QTest::mouseClick(Child<QPushButton>(window, name), Qt::LeftButton);
}

void ClickTab(QWidget* catalog, int page) {
    QTabBar* bar = Child<QTabWidget>(catalog, "PageControl1")->tabBar();
    // Clicking the tab's centre goes through the tab bar as a user's click would, so the
    // catalogue's own tab handling runs.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
}

} // namespace

void AddPathTest::dialogsShowTheFilterLabels() {
    for (bool many : {false, true}) {
        std::unique_ptr<QFileDialog> dialog = MakeSourceFileDialog(nullptr, many, TestRoot());
        // Single choice gives ExistingFile, and several give ExistingFiles.
        QCOMPARE(dialog->fileMode(), many ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        dialog->show();
        auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
        QVERIFY(types != nullptr);
        // 20 labels, which must follow SourceFileFilters in order.
        QCOMPARE(types->count(), 20);
        int k = 0;
        for (const TSourceFileFilter& filter : SourceFileFilters())
            QCOMPARE(types->itemText(k++), Q(std::string(filter.Label)));
        QCOMPARE(types->itemText(0), QString::fromUtf8("所有支持的文件类型"));
        QCOMPARE(types->itemText(5), QString::fromUtf8("Dat文件 (*.dat)"));
    }
}

void AddPathTest::patternsMatchRegardlessOfCase() {
    const QString folder = Folder("filters");
    for (const char* name : {"movie.avi", "MOVIE.AVI", "clip.Dat", "notes.txt", "README"})
        Touch(folder + "/" + name);
    std::unique_ptr<QFileDialog> dialog = MakeSourceFileDialog(nullptr, false, folder);
    dialog->show();
    const QStringList filters = SourceNameFilters();
    const auto expect = [&](int filter, const QSet<QString>& names) {
        dialog->selectNameFilter(filters[filter]);
        // QTRY keeps checking because the dialog fills its list only after the filter changes.
        QTRY_COMPARE(VisibleFiles(*dialog), names);
    };
    // Filter 0 takes the avi and dat names in any letter case but not notes.txt or README. Filter
    // 2 takes only the avi ones, and filter 5 only the dat one.
    expect(0, {"movie.avi", "MOVIE.AVI", "clip.Dat"});
    expect(2, {"movie.avi", "MOVIE.AVI"});
    expect(5, {"clip.Dat"});
    // "所有的文件 (*.*)" is every file, also one without an extension.
    expect(1, {"movie.avi", "MOVIE.AVI", "clip.Dat", "notes.txt", "README"});
    // Each letter becomes a bracket holding both cases; digits, the dot and the wildcard stay as
    // they are.
    QCOMPARE(Q(CaseInsensitiveGlob("*.h264")), QString("*.[hH]264"));
}

void AddPathTest::installedHooksShowTheWindowsWithTheSkin() {
    TMainWindowHooks hooks;
    QStringList skinned;
    // Records the object name of each window the skin is applied to, in order of showing.
    hooks.ApplySkin = [&skinned](QWidget* window) { skinned << window->objectName(); };
    InstallFormatWindows(hooks);
    QVERIFY(hooks.ChooseOneFile && hooks.ChooseManyFiles && hooks.ShowCatalog &&
            hooks.ShowFileInfo);

    TPendingOutputSettings pending;
    TModalScript flow;
    // Next in the catalogue, back from the option window, then cancel in the catalogue.
    // ShowCatalog therefore returns false, and the catalogue opens and is skinned twice.
    flow.Then("Form7", [](QWidget* w) { ClickButton(w, "Button1"); })
        .Then("Form8", [](QWidget* w) { ClickButton(w, "Button2"); })
        .Then("Form7", [](QWidget* w) { ClickButton(w, "Button2"); });
    QVERIFY(!hooks.ShowCatalog(nullptr, {"/v/a.DAT", "/out", true, &pending}));
    QVERIFY2(flow.Finished(), qPrintable(flow.Trace()));

    TModalScript info;
    QString resolution;
    info.Then("Form9", [&resolution](QWidget* w) {
        // The info window's resolution label for the VCD PAL fixture, read before the window is
        // closed.
        resolution = Child<QLabel>(w, "Label23")->text();
        ClickButton(w, "Button1");
    });
    hooks.ShowFileInfo(nullptr, fixtures::Path(fixtures::Fixture::VcdPalDat));
    QVERIFY2(info.Finished(), qPrintable(info.Trace()));
    QCOMPARE(resolution, QString("352*288"));

    TModalScript dialog;
    // Rejecting the open dialog makes ChooseOneFile return an empty optional.
    dialog.Then("OpenDialog1", [](QWidget* w) { static_cast<QFileDialog*>(w)->reject(); });
    QVERIFY(!hooks.ChooseOneFile(nullptr));
    QVERIFY(dialog.Finished());
    QCOMPARE(skinned, QStringList({"Form7", "Form8", "Form7", "Form9", "OpenDialog1"}));
}

void AddPathTest::oneDatThroughTheRealDialogsMatchesTheCommandLine() {
    const QString sources = Folder("one_src");
    const std::string source = Copy(fixtures::Fixture::VcdPalDat, sources + "/movie.DAT");
    // Separate output folders for the window run and the command-line run, so one add's output
    // cannot collide with the other's.
    const std::string outWindow = Folder("one_out_window").toStdString();
    const std::string outCli = Folder("one_out_cli").toStdString();
    TMainWindowHooks hooks;
    InstallFormatWindows(hooks);
    TNoPlatform platform;

    // A user: the file in the dialog, "AVI视频格式", another picture size and a range.
    QString size;
    TModalScript user;
    // The script answers each window in the order it opens: the open dialog, the catalogue, then
    // the option window.
    user.Then("OpenDialog1",
              [&](QWidget* w) {
                  auto* dialog = static_cast<QFileDialog*>(w);
                  dialog->setDirectory(sources);
                  // Waits until the dialog lists the copied file before typing its name.
                  QTRY_VERIFY(VisibleFiles(*dialog).contains("movie.DAT"));
                  TypeFileName(dialog, "movie.DAT");
                  static_cast<QDialog*>(dialog)->accept();
              })
        .Then("Form7",
              [](QWidget* w) {
                  ClickTab(w, 0);
                  // Entry 1 of the DAT tab, which the catalogue tests show to be code 501.
                  ClickEntry(static_cast<TForm7*>(w)->List(0), 1);
                  ClickButton(w, "Button1");
              })
        .Then("Form8", [&](QWidget* w) {
            auto* form = static_cast<TForm8*>(w);
            QComboBox* sizes = form->List(ocFrameSizes);
            // Takes the first size other than the current one whose text holds '*'. The loop ends
            // once size is set, and the same text goes into the command-line script.
            for (int i = 0; i < sizes->count() && size.isEmpty(); ++i)
                if (i != sizes->currentIndex() && sizes->itemText(i).contains('*'))
                    size = sizes->itemText(i);
            QVERIFY(PickItem(sizes, size));
            // Ticks the range box, which is enabled because this is a single-file add.
            QTest::mouseClick(Child<QCheckBox>(w, "CheckBox4"), Qt::LeftButton);
            const QStringList range = {"00", "00", "01", "00", "00", "03"};
            for (int k = 0; k < 6; ++k) {
                // Edit2 to Edit7 take start hours, minutes and seconds, then stop hours, minutes
                // and seconds, so the range is 00:00:01 to 00:00:03.
                auto* field = Child<QLineEdit>(w, qPrintable(QString("Edit%1").arg(k + 2)));
                field->selectAll();
                QTest::keyClicks(field, range[k]);
            }
            ClickButton(w, "Button1");
        });
    TWindowUi ui(hooks);
    TWorkbenchModel model(ui, platform);
    model.SetOutputDir(outWindow, false);
    model.RunSettings().CompletionAction = 0;
    model.AddOneFile();
    QVERIFY2(user.Finished(), qPrintable(user.Trace()));
    QCOMPARE(model.RowCount(), 1);
    const TJobRow& row = model.Rows()[0];
    QCOMPARE(Q(row.SourceFile), Q(source));
    // The source extension as the file name spells it; the target follows the chosen entry.
    QCOMPARE(Q(row.SourceExt), QString("DAT"));
    QCOMPARE(Q(row.TargetExt), QString("AVI"));
    QCOMPARE(Q(row.Status), QString::fromUtf8("准备"));

    // The command line with the same choices builds the same records.
    TFormatScript script;
    script.Code = 501;
    // The user's choices in script form: code 501, the picked size under the list name FrameSizes,
    // and the typed range as one text.
    script.Picks = {{"FrameSizes", size.toStdString()}};
    script.Range = "00:00:01-00:00:03";
    TScriptUi cliUi(hooks, source, script);
    TWorkbenchModel cli(cliUi, platform);
    cli.SetOutputDir(outCli, false);
    cli.AddOneFile();
    QCOMPARE(cli.RowCount(), 1);
    // Input records must match in full, and output records in everything but FileName.
    QCOMPARE(RecordToJson(model.Slots().SlotInputs[0]).dump(),
             RecordToJson(cli.Slots().SlotInputs[0]).dump());
    QCOMPARE(WithoutFileName(RecordToJson(model.Slots().SlotOutputs[0])).dump(),
             WithoutFileName(RecordToJson(cli.Slots().SlotOutputs[0])).dump());
    const std::string output = model.Slots().SlotOutputs[0].FileName;
    // The output takes the source's base name with a lower-case avi extension, in the window run's
    // folder.
    QCOMPARE(Q(output), Q(outWindow + "/movie.avi"));

    // The row converts to exactly what was chosen: AVI, that size, two seconds.
    model.StartClick();
    // Waits up to 120 s for the row to finish, then up to 30 s for the run to end, before the file
    // is read.
    QVERIFY(PumpUntil([&] { return model.Rows()[0].Status == "完成"; }, 120000));
    QVERIFY(PumpUntil([&] { return !model.RunInProgress(); }, 30000));
    const fixtures::MediaSummary summary = fixtures::Summarize(output);
    QVERIFY2(summary.opened, summary.error.c_str());
    QCOMPARE(Q(summary.format), QString("avi"));
    const fixtures::StreamSummary* video = summary.first("video");
    QVERIFY(video != nullptr && summary.first("audio") != nullptr);
    // The size label's first space-separated word, of the form width*height, is split at '*' into
    // the two numbers.
    const QStringList wh = size.section(' ', 0, 0).split('*');
    QCOMPARE(video->width, wh[0].toInt());
    QCOMPARE(video->height, wh[1].toInt());
    // 00:00:01 to 00:00:03 is 2 s; the check accepts 1.7 to 2.4 s.
    QVERIFY2(summary.durationSec > 1.7 && summary.durationSec < 2.4,
             qPrintable(QString::number(summary.durationSec)));
}

void AddPathTest::severalFilesThroughTheRealDialogs() {
    const QString sources = Folder("many_src");
    const std::string dat = Copy(fixtures::Fixture::VcdPalDat, sources + "/a.DAT");
    const std::string mp3 = Copy(fixtures::Fixture::Mp3Audio, sources + "/b.MP3");
    TMainWindowHooks hooks;
    InstallFormatWindows(hooks);
    TNoPlatform platform;
    bool rangeBoxEnabled = true;
    TModalScript user;
    // OpenDialog2 is the several-files dialog, and both names must be listed before they are
    // typed.
    user.Then("OpenDialog2",
              [&](QWidget* w) {
                  auto* dialog = static_cast<QFileDialog*>(w);
                  dialog->setDirectory(sources);
                  QTRY_COMPARE(VisibleFiles(*dialog), QSet<QString>({"a.DAT", "b.MP3"}));
                  // Quoted, space-separated names select both files at once.
                  TypeFileName(dialog, "\"a.DAT\" \"b.MP3\"");
                  static_cast<QDialog*>(dialog)->accept();
              })
        .Then("Form7",
              [](QWidget* w) {
                  // Clicking tab 3 already selects its first entry, so Next goes on with an audio
                  // format without an entry being clicked.
                  ClickTab(w, 3);
                  ClickButton(w, "Button1");
              })
        .Then("Form8", [&](QWidget* w) {
            // Read before closing: a several-file add must leave the range box disabled.
            rangeBoxEnabled = Child<QCheckBox>(w, "CheckBox4")->isEnabled();
            ClickButton(w, "Button1");
        });
    TWindowUi ui(hooks);
    TWorkbenchModel model(ui, platform);
    model.SetOutputDir(Folder("many_out").toStdString(), false);
    model.AddManyFiles();
    QVERIFY2(user.Finished(), qPrintable(user.Trace()));
    QVERIFY(!rangeBoxEnabled);
    QCOMPARE(model.RowCount(), 2);
    QSet<QString> added;
    for (const TJobRow& row : model.Rows()) {
        added << Q(row.SourceFile);
        // Both rows, the DAT and the MP3, get the one chosen target.
        QCOMPARE(Q(row.TargetExt), QString("MP3"));
    }
    QCOMPARE(added, QSet<QString>({Q(dat), Q(mp3)}));
    // Neither file raised a message.
    QVERIFY(ui.Messages.empty());
}
