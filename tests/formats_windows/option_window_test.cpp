// The option window on real widgets: the lists filled from the preset table, the encoder-change
// refills, the confirmation into the pending settings, and the range group.
#include "option_window_test.h"

#include "desktop_opener.h"
#include "engine_duration_source.h"
#include "fixtures.h"
#include "modal_script.h"
#include "option_settings_window.h"
#include "preset_lists.h"
#include "preset_table.h"
#include "window_test_support.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace {

// The option window shown for one format code, as "下一步" shows it, with its pending settings.
struct TShownOptions {
    // Declared before Form, so it is destroyed after the window it was handed to through BeginAdd.
    TPendingOutputSettings Pending;
    std::unique_ptr<TForm8> Form;

    // The window gets its pending settings, then its context (code, source, output folder "/out"),
    // and is shown non-modally. The test can then work its widgets directly; Button1 and Button2
    // hide it.
    TShownOptions(int code, IDurationSource* durations, bool singleFile = true,
                  const std::string& source = "/videos/clip.DAT") {
        Form = std::make_unique<TForm8>(nullptr, durations);
        Form->BeginAdd(Pending, singleFile);
        Form->SetContext({code, source, "/out", {}});
        Form->show();
    }
    QComboBox* List(TOptionColumn column) const { return Form->List(column); }
    // k runs 0 to 5 over Edit2 to Edit7: start hours, minutes and seconds, then stop hours,
    // minutes and seconds, matching the accessible names checked at the end of this file.
    QLineEdit* Time(int k) const {
        return Child<QLineEdit>(Form.get(), qPrintable(QString("Edit%1").arg(k + 2)));
    }
    QCheckBox* RangeBox() const { return Child<QCheckBox>(Form.get(), "CheckBox4"); }
    void Click(const char* button) const {
        QTest::mouseClick(Child<QPushButton>(Form.get(), button), Qt::LeftButton);
    }
    // Focusing and selecting all makes the typed text replace the field. For empty text, one
    // Backspace deletes the selection and leaves the field empty.
    void Type(int k, const QString& text) const {
        QLineEdit* field = Time(k);
        field->setFocus();
        field->selectAll();
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClicks(field, text);
    }
    QStringList Items(TOptionColumn column) const {
        QStringList items;
        for (int i = 0; i < List(column)->count(); ++i)
            items << List(column)->itemText(i);
        return items;
    }
};

// Converts each item with its explicit size, because a string_view need not end in a null
// character.
QStringList PresetItems(const TPresetCell& cell) {
    QStringList items;
    for (std::string_view item : PresetItemList(cell.List).Items)
        items << QString::fromUtf8(item.data(), static_cast<qsizetype>(item.size()));
    return items;
}

// AnswerMessage records "title|text", so the expected entry joins the box title and its text with
// "|".
const QString kDigitsOnly = QString::fromUtf8("提示|对不起，这里只能输入数字！");

} // namespace

void OptionWindowTest::listsFollowThePresetRow_data() {
    QTest::addColumn<int>("code");
    // A few codes of every tab: plain containers, disc targets, device profiles, audio rows.
    for (int code : {500, 504, 514, 515, 522, 100, 107, 115, 1, 4, 15, 19, 24, 200, 203, 209})
        QTest::newRow(qPrintable(QString::number(code))) << code;
}

// For each option column, the list must match its preset row: same items, the preset's Selected
// index, 30 visible items, not editable. The five video lists are disabled exactly when the preset
// is audio only.
void OptionWindowTest::listsFollowThePresetRow() {
    QFETCH(int, code);
    TFixedDuration durations(10'000'000);
    TShownOptions shown(code, &durations);
    const TFormatPreset* preset = FindPreset(code);
    QVERIFY(preset != nullptr);
    for (TOptionColumn column : AllOptionColumns()) {
        const TPresetCell& cell = preset->Cells[static_cast<std::size_t>(column)];
        const QString name = Q(std::string(OptionColumnName(column)));
        QCOMPARE(shown.Items(column), PresetItems(cell));
        QVERIFY2(shown.List(column)->currentIndex() == cell.Selected, qPrintable(name));
        const bool videoList = column == ocVideoEncoders || column == ocVideoBitrates ||
                               column == ocFrameSizes || column == ocFrameRates ||
                               column == ocScaleModes;
        QVERIFY2(shown.List(column)->isEnabled() == !(videoList && preset->AudioOnly),
                 qPrintable(name));
        QCOMPARE(shown.List(column)->maxVisibleItems(), 30);
        QVERIFY(!shown.List(column)->isEditable());
    }
    // CheckBox1 to CheckBox3 start unticked and are enabled unless the preset is audio only.
    for (int i = 1; i <= 3; ++i) {
        auto* box = Child<QCheckBox>(shown.Form.get(), qPrintable(QString("CheckBox%1").arg(i)));
        QVERIFY(!box->isChecked());
        QCOMPARE(box->isEnabled(), !preset->AudioOnly);
    }
    QCOMPARE(Child<QLineEdit>(shown.Form.get(), "Edit1")->text(), QString("/videos/clip.DAT"));
    QCOMPARE(Q(shown.Pending.PendingOutputExt), Q(std::string(preset->OutputType)));
    // The range group: unticked, fields preset to the whole source and disabled.
    QVERIFY(shown.RangeBox()->isEnabled());
    QVERIFY(!shown.RangeBox()->isChecked());
    // TFixedDuration takes microseconds, so 10'000'000 is 10 s, preset as stop 00:00:10 with start
    // 00:00:00.
    const QStringList preset10s = {"00", "00", "00", "00", "00", "10"};
    for (int k = 0; k < 6; ++k) {
        QCOMPARE(shown.Time(k)->text(), preset10s[k]);
        QVERIFY(!shown.Time(k)->isEnabled());
    }
}

void OptionWindowTest::encoderChangeRefillsForComputerAndPhoneFormats() {
    TFixedDuration durations(10'000'000);
    {
        TShownOptions shown(1, &durations);
        // On code 1, the Mjpeg encoder refills the video bitrates with 15 items at 3000 kbps. XviD
        // refills them with 8 items at 528 kbps.
        QVERIFY(PickItem(shown.List(ocVideoEncoders), "Mjpeg 视频压缩器"));
        QCOMPARE(shown.List(ocVideoBitrates)->count(), 15);
        QCOMPARE(shown.List(ocVideoBitrates)->currentText(),
                 QString::fromUtf8("3000 kbps(高质量)"));
        QVERIFY(PickItem(shown.List(ocVideoEncoders), "XviD 视频压缩器1"));
        QCOMPARE(shown.List(ocVideoBitrates)->count(), 8);
        QCOMPARE(shown.List(ocVideoBitrates)->currentText(),
                 QString::fromUtf8("528 kbps(中等质量)"));
    }
    {
        TShownOptions shown(100, &durations);
        QVERIFY(PickItem(shown.List(ocVideoEncoders), "Divx 视频压缩器"));
        QCOMPARE(shown.Items(ocFrameSizes),
                 QStringList({"128*96", "176*144", "352*288", "740*567"}));
        QCOMPARE(shown.List(ocFrameSizes)->currentText(), QString("176*144"));
        // An encoder without a rule keeps the sizes showing.
        QVERIFY(PickItem(shown.List(ocVideoEncoders), "H264/AVC高清视频压缩器"));
        QCOMPARE(shown.List(ocFrameSizes)->count(), 4);
        QVERIFY(PickItem(shown.List(ocVideoEncoders), "XviD 视频压缩器1"));
        QCOMPARE(shown.List(ocFrameSizes)->count(), 11);
        QCOMPARE(shown.List(ocFrameSizes)->currentText(), QString("176*144"));
    }
    {
        // The same pick on another code changes nothing else.
        TShownOptions shown(500, &durations);
        const QStringList sizes = shown.Items(ocFrameSizes);
        const QStringList rates = shown.Items(ocVideoBitrates);
        const int encoders = shown.List(ocVideoEncoders)->count();
        QVERIFY(encoders > 1);
        // Picking the last encoder of code 500 leaves the sizes and bitrates item for item as
        // before.
        QVERIFY(PickItem(shown.List(ocVideoEncoders),
                         shown.List(ocVideoEncoders)->itemText(encoders - 1)));
        QCOMPARE(shown.Items(ocFrameSizes), sizes);
        QCOMPARE(shown.Items(ocVideoBitrates), rates);
    }
}

void OptionWindowTest::confirmWritesThePendingSettings() {
    TFixedDuration durations(10'000'000);
    {
        TShownOptions shown(1, &durations);
        shown.Click("Button1");
        QVERIFY(!shown.Form->isVisible());
        // Button1 accepts and hides the window after writing the pending settings. The defaults of
        // code 1 give the values below, with bitrates stored in bits per second (128 kbps becomes
        // 128000).
        QCOMPARE(shown.Form->result(), int(QDialog::Accepted));
        const TPendingOutputSettings& p = shown.Pending;
        QCOMPARE(Q(p.PendingChannels), QString("2"));
        QCOMPARE(Q(p.PendingSampleRate), QString("44100"));
        QCOMPARE(p.PendingAudioBitrate, 128000);
        QCOMPARE(Q(p.PendingFrameSize), QString("320*240"));
        QCOMPARE(Q(p.PendingFrameRate), QString("25.00"));
        QCOMPARE(Q(p.PendingAspect), QString("4:3"));
        QCOMPARE(p.PendingVideoBitrate, 528000);
        QCOMPARE(Q(p.PendingVideoCodec), QString("mpeg4"));
        QCOMPARE(Q(p.PendingVideoTag), QString("DX50"));
        QCOMPARE(Q(p.PendingAudioCodec), QString("libmp3lame"));
        QCOMPARE(Q(p.PendingVolume), QString("256"));
        QVERIFY(p.PendingVideoFilters.empty());
        QVERIFY(p.PendingTarget.empty());
        QCOMPARE(Q(p.TrimMode), QString("NoSelect"));
        // The output file joins the output folder, the source's base name and the preset's
        // extension: "/out" + "clip" + ".avi".
        QCOMPARE(Q(p.PendingOutputFile), QString("/out/clip.avi"));
    }
    {
        // An audio row: the video side is off and stays unset; an AMR rate with a decimal point.
        TShownOptions shown(209, &durations);
        QVERIFY(!Child<QCheckBox>(shown.Form.get(), "CheckBox1")->isEnabled());
        QVERIFY(PickItem(shown.List(ocAudioBitrates), "7.4"));
        shown.Click("Button1");
        const TPendingOutputSettings& p = shown.Pending;
        // The AMR item "7.4" becomes 7400 bits per second.
        QCOMPARE(p.PendingAudioBitrate, 7400);
        QCOMPARE(Q(p.PendingChannels), QString("1"));
        QCOMPARE(Q(p.PendingSampleRate), QString("8000"));
        QVERIFY(p.PendingAudioOnly);
        QVERIFY(p.PendingVideoCodec.empty());
        QCOMPARE(p.PendingVideoBitrate, -1000);
        QVERIFY(p.PendingFrameSize.empty() && p.PendingFrameRate.empty() &&
                p.PendingAspect.empty());
    }
    {
        // Effects by their boxes, a volume and a disc encoder with its file name.
        TShownOptions shown(515, &durations);
        QTest::mouseClick(Child<QCheckBox>(shown.Form.get(), "CheckBox1"), Qt::LeftButton);
        QTest::mouseClick(Child<QCheckBox>(shown.Form.get(), "CheckBox3"), Qt::LeftButton);
        QVERIFY(PickItem(shown.List(ocVideoEncoders), "NTSC_DVD视频压缩器"));
        QVERIFY(PickItem(shown.List(ocVolumes), "音量增加1倍"));
        shown.Click("Button1");
        const TPendingOutputSettings& p = shown.Pending;
        // The filters follow the ticked boxes in order: CheckBox1 gives hflip and CheckBox3 gives
        // negate, joined by a comma.
        QCOMPARE(Q(p.PendingVideoFilters), QString("hflip,negate"));
        QCOMPARE(Q(p.PendingTarget), QString("dvd"));
        QCOMPARE(Q(p.PendingNorm), QString("NTSC"));
        // The NTSC DVD encoder sets target dvd and norm NTSC and adds "_NTSC" before the .mpg
        // extension. The doubled volume reads 512 against code 1's default of 256.
        QCOMPARE(Q(p.PendingOutputFile), QString("/out/clip_NTSC.mpg"));
        QCOMPARE(Q(p.PendingVolume), QString("512"));
        QVERIFY(p.PendingFrameSize.empty());
    }
}

// start and length are in milliseconds; -1 with a message means nothing is written. The 61.9 s
// source presets stop to 00:01:01, so the whole range is 0 and 61000.
void OptionWindowTest::rangeIsCheckedOnConfirmation_data() {
    QTest::addColumn<bool>("tick");
    QTest::addColumn<QStringList>("fields"); // six texts; empty list: keep the preset
    QTest::addColumn<QString>("message");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QString>("mode");
    const QString tooLate = QString::fromUtf8("截取时间设置错误，不允许停止时间大于时间长度！");
    const QString notBefore =
        QString::fromUtf8("截取时间设置错误，不允许起始时间大于等于停止时间！");
    QTest::newRow("whole 61.9-s source")
        << true << QStringList() << QString() << qint64(0) << qint64(61000) << "Select";
    QTest::newRow("inside") << true << QStringList({"00", "00", "30", "00", "01", "00"})
                            << QString() << qint64(30000) << qint64(30000) << "Select";
    // A seconds field above 59 is accepted and counted in full: start 1 s, stop 61 s, length 60000
    // ms.
    QTest::newRow("90 seconds count") << true << QStringList({"0", "0", "1", "0", "0", "61"})
                                      << QString() << qint64(1000) << qint64(60000) << "Select";
    // Stop 00:01:02 is 62 s, past the 61.9 s source, so the too-late message appears. A start
    // equal to its stop, or six empty fields read as zero to zero, gives the not-before message.
    QTest::newRow("stop beyond the length")
        << true << QStringList({"00", "00", "00", "00", "01", "02"}) << tooLate << qint64(-1)
        << qint64(-1) << "";
    QTest::newRow("start equal to stop")
        << true << QStringList({"00", "00", "30", "00", "00", "30"}) << notBefore << qint64(-1)
        << qint64(-1) << "";
    QTest::newRow("all empty") << true << QStringList({"", "", "", "", "", ""}) << notBefore
                               << qint64(-1) << qint64(-1) << "";
    // Without the tick, the mode is NoSelect with start 0 and length -1, whatever the fields hold.
    QTest::newRow("unticked") << false << QStringList() << QString() << qint64(0) << qint64(-1)
                              << "NoSelect";
}

void OptionWindowTest::rangeIsCheckedOnConfirmation() {
    QFETCH(bool, tick);
    QFETCH(QStringList, fields);
    QFETCH(QString, message);
    QFETCH(qint64, start);
    QFETCH(qint64, length);
    QFETCH(QString, mode);
    TFixedDuration durations(61'900'000);
    // Code 501 over a 61.9 s source presets the stop fields to 00:01:01, with the fraction
    // dropped.
    TShownOptions shown(501, &durations);
    QCOMPARE(shown.Time(3)->text() + shown.Time(4)->text() + shown.Time(5)->text(),
             QString("000101"));
    if (tick) {
        QTest::mouseClick(shown.RangeBox(), Qt::LeftButton);
        QVERIFY(shown.RangeBox()->isChecked());
        for (int k = 0; k < 6; ++k)
            QVERIFY(shown.Time(k)->isEnabled());
    }
    for (int k = 0; k < fields.size(); ++k)
        shown.Type(k, fields[k]);
    // The message box opens modally inside the Button1 click, and AnswerMessage presses its OK.
    // With no message expected, the script has no steps, so Finished() is true at once.
    TModalScript script;
    if (!message.isEmpty())
        script.AnswerMessage();
    shown.Click("Button1");
    QVERIFY2(script.Finished(), qPrintable(script.Trace()));
    if (!message.isEmpty()) {
        QCOMPARE(script.Messages(), QStringList{QString::fromUtf8("提示|") + message});
        // The window stays open for a correction; empty fields now read "00".
        QVERIFY(shown.Form->isVisible());
        for (int k = 0; k < 6; ++k)
            QVERIFY(!shown.Time(k)->text().isEmpty());
        return;
    }
    QVERIFY(!shown.Form->isVisible());
    QCOMPARE(shown.Pending.PendingTrimStart, start);
    QCOMPARE(shown.Pending.PendingTrimLength, length);
    QCOMPARE(Q(shown.Pending.TrimMode), mode);
}

// A letter typed into a seconds field brings up the digits-only message box and leaves the text
// "00" unchanged.
void OptionWindowTest::timeFieldsTakeDigitsOnly() {
    TFixedDuration durations(61'900'000);
    TShownOptions shown(501, &durations);
    QTest::mouseClick(shown.RangeBox(), Qt::LeftButton);
    QLineEdit* seconds = shown.Time(2);
    seconds->setFocus();
    seconds->end(false);
    TModalScript script;
    script.AnswerMessage();
    QTest::keyClick(seconds, Qt::Key_A);
    QVERIFY2(script.Finished(), qPrintable(script.Trace()));
    QCOMPARE(script.Messages(), QStringList{kDigitsOnly});
    QCOMPARE(seconds->text(), QString("00"));
    // Digits, Backspace and the editing keys go through without a word.
    QTest::keyClick(seconds, Qt::Key_Backspace);
    // Trace: Backspace at the end gives "0", 7 gives "07", Left puts the cursor before the 7,
    // Delete removes it ("0"), and typing 5 gives "05". None of these keys opens another message
    // box.
    QTest::keyClick(seconds, Qt::Key_7);
    QTest::keyClick(seconds, Qt::Key_Left);
    QTest::keyClick(seconds, Qt::Key_Delete);
    QCOMPARE(seconds->text(), QString("0"));
    QTest::keyClicks(seconds, "5");
    QCOMPARE(seconds->text(), QString("05"));
    QVERIFY(script.Messages().size() == 1);
}

void OptionWindowTest::rangePresetReadsTheSourceWithItsOwnEngine() {
    // A ".DAT" source is read with the MPEG program stream demuxer.
    TFixedDuration fake(3'000'000);
    // The fake records the file and demuxer name it was asked for; a ".DAT" name is opened as
    // "mpeg".
    TShownOptions named(501, &fake, true, "/v/clip.DAT");
    QCOMPARE(Q(fake.LastFile), QString("/v/clip.DAT"));
    QCOMPARE(Q(fake.LastFormat), QString("mpeg"));

    TEngineDurationSource engine;
    // The engine reads the roughly three-second fixture as stop 00:00:03 and has no task left
    // running afterwards.
    TShownOptions real(501, &engine, true, fixtures::Path(fixtures::Fixture::VcdPalDat));
    QCOMPARE(real.Time(3)->text() + ":" + real.Time(4)->text() + ":" + real.Time(5)->text(),
             QString("00:00:03"));
    QCOMPARE(engine.Engine().TaskCount(), 0);

    // A source that cannot be opened leaves the stop fields empty.
    TShownOptions missing(501, &engine, true, "/nowhere/gone.avi");
    QVERIFY(missing.Time(3)->text().isEmpty() && missing.Time(5)->text().isEmpty());
}

// With several files, the range box is disabled and unticked.
void OptionWindowTest::severalFilesAllowNoRangeAndPreviewOpensTheSource() {
    TFixedDuration durations(61'900'000);
    TShownOptions shown(501, &durations, false);
    QVERIFY(!shown.RangeBox()->isEnabled());
    QVERIFY(!shown.RangeBox()->isChecked());
    // The recorder is cleared first so earlier tests' opens are not counted; Button3 then hands
    // the source path to it.
    RecordingDesktopOpener().Clear();
    shown.Click("Button3");
    QCOMPARE(RecordingDesktopOpener().Opened(), std::vector<std::string>{"/videos/clip.DAT"});
    // "取消" closes the window without writing the range.
    shown.Click("Button2");
    QVERIFY(!shown.Form->isVisible());
    QCOMPARE(shown.Form->result(), int(QDialog::Rejected));
    QVERIFY(shown.Pending.TrimMode.empty());
}

// On code 500, each list's accessible name is its caption text, and the caption labels it through
// a Label relation.
void OptionWindowTest::listsAndFieldsAreNamedForAssistiveTools() {
    TFixedDuration durations(61'900'000);
    TShownOptions shown(500, &durations);
    for (TOptionColumn column : AllOptionColumns()) {
        QComboBox* combo = shown.List(column);
        const QString label = Q(std::string(OptionColumnLabel(column)));
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(combo);
        // On Linux a drop-down list's accessible name is its current item; the caption label,
        // the list's buddy, labels it through the "labelled by" relation that assistive tools
        // read out.
        QCOMPARE(combo->accessibleName(), label);
        bool labelled = false;
        for (const auto& [other, relation] : a->relations(QAccessible::Label))
            labelled = labelled || other->text(QAccessible::Name) == label;
        QVERIFY2(labelled, qPrintable(label));
    }
    // The six time fields carry names for start and stop hours, minutes and seconds, in the order
    // Time(0) to Time(5).
    const QStringList names = {"转换起始时间：时", "转换起始时间：分", "转换起始时间：秒",
                               "转换停止时间：时", "转换停止时间：分", "转换停止时间：秒"};
    for (int k = 0; k < 6; ++k)
        QCOMPARE(QAccessible::queryAccessibleInterface(shown.Time(k))->text(QAccessible::Name),
                 names[k]);
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(shown.RangeBox());
    QCOMPARE(box->text(QAccessible::Name), QString::fromUtf8("允许截取视频"));
    // For a single-file, video preset, the range box and the video encoder list are both enabled.
    QVERIFY(box->state().disabled == false);
    QAccessibleInterface* video =
        QAccessible::queryAccessibleInterface(shown.List(ocVideoEncoders));
    QVERIFY(!video->state().disabled);
}
