// The media information window: its fifteen values for real files read through the probe, the
// texts cut from the information text, and the labels' names for assistive tools.
#include "info_window_test.h"

#include "av_probe.h"
#include "file_info_window.h"
#include "fixtures.h"
#include "modal_script.h"
#include "window_test_support.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <map>

namespace {

using TValues = std::map<TMediaInfoLabel, QString>;

// Shows the window for `file` through the probe and reads its values while it is up.
bool ShowAndRead(const std::string& file, TValues& values) {
    // The window is shown through the probe exactly as the application shows it. The script step
    // reads the labels while the window is up inside the ShowFileInformation call.
    TForm9 form;
    TAVProbe probe;
    TModalScript script;
    // Every one of the kMediaInfoLabelCount value labels is read in enum order. Button1 is then
    // clicked to close the window, so the call can return.
    script.Then("Form9", [&values](QWidget* w) {
        auto* window = static_cast<TForm9*>(w);
        for (int i = 0; i < kMediaInfoLabelCount; ++i) {
            const auto label = static_cast<TMediaInfoLabel>(i);
            values[label] = window->ValueLabel(label)->text();
        }
        QTest::mouseClick(Child<QPushButton>(w, "Button1"), Qt::LeftButton);
    });
    // True only when ShowFileInformation reports success and the script's single step actually
    // ran; a window that never appeared leaves the script unfinished.
    return ShowFileInformation(form, probe, file) && script.Finished();
}

} // namespace

void InfoWindowTest::datSourceFillsEveryValue() {
    TValues v;
    QVERIFY(ShowAndRead(fixtures::Path(fixtures::Fixture::VcdPalDat), v));
    QCOMPARE(v[ilFileName], QString("vcd_pal.DAT"));
    QCOMPARE(v[ilFormatName], QString("mpeg"));
    // The duration is hh:mm:ss with the fraction dropped (8 characters), and the fixture is under
    // ten seconds long.
    QVERIFY2(v[ilDuration].startsWith("00:00:0") && v[ilDuration].size() == 8,
             qPrintable(v[ilDuration]));
    // The size text carries a unit that depends on the byte count, so either KB or MB is accepted.
    QVERIFY2(v[ilFileSize].endsWith(" KB") || v[ilFileSize].endsWith(" MB"),
             qPrintable(v[ilFileSize]));
    QVERIFY2(v[ilBitRate].endsWith(" kb/s") && v[ilBitRate].at(0).isDigit(),
             qPrintable(v[ilBitRate]));
    QVERIFY2(v[ilFormatLongName].contains("MPEG-PS"), qPrintable(v[ilFormatLongName]));
    QCOMPARE(v[ilExtension], QString(".DAT"));
    QCOMPARE(v[ilResolution], QString("352*288"));
    QCOMPARE(v[ilFrameRate], QString("25.00"));
    // Stream bitrate labels put two spaces before "kbps", as the audio value "224  kbps" below
    // also shows.
    QVERIFY2(v[ilVideoBitrate].endsWith("  kbps"), qPrintable(v[ilVideoBitrate]));
    // The stream text is cut before its StartTime part, so only the codec description remains.
    QVERIFY2(v[ilVideoStream].startsWith("Video: mpeg1video") &&
                 !v[ilVideoStream].contains("StartTime"),
             qPrintable(v[ilVideoStream]));
    QCOMPARE(v[ilSampleRate], QString("44100"));
    // The fixture's two channels give the same label text as the "stereo" row of
    // channelLabelNamesEveryLayout.
    QCOMPARE(v[ilChannels], QString::fromUtf8("立体声"));
    QCOMPARE(v[ilAudioBitrate], QString("224  kbps"));
    QVERIFY2(v[ilAudioStream].startsWith("Audio: mp2"), qPrintable(v[ilAudioStream]));
}

void InfoWindowTest::audioOnlySourceShowsNoVideo() {
    TValues v;
    QVERIFY(ShowAndRead(fixtures::Path(fixtures::Fixture::Mp3Audio), v));
    // With no video stream, the video label shows the same text as the "nothing loaded" row of
    // valuesCutFromTheInformationText. The video numbers read -1*-1, 1.00 and 0  kbps.
    QCOMPARE(v[ilVideoStream], QString::fromUtf8("无"));
    QCOMPARE(v[ilResolution], QString("-1*-1"));
    QCOMPARE(v[ilFrameRate], QString("1.00"));
    QCOMPARE(v[ilVideoBitrate], QString("0  kbps"));
    QCOMPARE(v[ilExtension], QString(".mp3"));
    QCOMPARE(v[ilChannels], QString::fromUtf8("立体声"));
    QCOMPARE(v[ilSampleRate], QString("44100"));
    QVERIFY2(v[ilAudioStream].startsWith("Audio: mp3"), qPrintable(v[ilAudioStream]));
}

// A file that does not exist makes ShowFileInformation return false before showing the window.
// Because the values are never written, the resolution label still holds its initial text.
void InfoWindowTest::missingSourceShowsNothing() {
    TForm9 form;
    TAVProbe probe;
    QVERIFY(!ShowFileInformation(form, probe, (TestRoot() + "/gone.DAT").toStdString()));
    QVERIFY(!form.isVisible());
    QCOMPARE(form.ValueLabel(ilResolution)->text(), QString("1111111"));
}

// Each row is a raw information text with CRLF line ends, followed by the five values expected to
// be cut from it. head supplies the file and format lines shared by the first three rows.
void InfoWindowTest::valuesCutFromTheInformationText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("bitRate");
    QTest::addColumn<QString>("video");
    QTest::addColumn<QString>("audio");
    const QString head = "File Name: /v/a.DAT\r\nFormat Name: mpeg\r\n"
                         "Format Long Name: MPEG-PS (MPEG-2 Program Stream)\r\n";
    QTest::newRow("usual lines")
        << head + "File Size: 1.23 MB\r\nDuration: 00:01:23.456\r\nStartTime: 0.500000\r\n"
                  "Bit Rate: 1234 kb/s\r\n"
                  "Stream #0[0x1e0], 1/90000: Video: mpeg1video, yuv420p, 352x288, 25 fps, "
                  "StartTime: 0.500000, Duration: N/A\r\n"
                  "Stream #0[0x1c0], 1/90000: Audio: mp2, 44100 Hz, stereo, s16p, 224 kb/s, "
                  "StartTime: 0.500000, Duration: N/A\r\n"
        << "00:01:23"
        << "1.23 MB"
        << "1234 kb/s"
        << "Video: mpeg1video, yuv420p, 352x288, 25 fps"
        << "Audio: mp2, 44100 Hz, stereo, s16p, 224 kb/s";
    // The duration of a stream without a length reads "N/A", not an empty label.
    QTest::newRow("duration N/A")
        << head + "File Size: 512 Byte\r\nDuration: N/A\r\nStartTime: 0.000000\r\n"
                  "Bit Rate: N/A\r\nStream #0, 1/1000: Audio: aac, 44100 Hz, StartTime: 0.0, "
                  "Duration: N/A\r\n"
        << "N/A"
        << "512 Byte"
        << "N/A"
        << ""
        << "Audio: aac, 44100 Hz";
    // Neither a missing start time nor a five-digit rate moves the cut into the next line.
    QTest::newRow("no start time, 5-digit rate")
        << head + "File Size: 2.00 GB\r\nDuration: 01:02:03.004\r\nBit Rate: 12345 kb/s\r\n"
                  "Stream #0, 1/1000: Video: h264, yuv420p, 1920x1080, Duration: N/A\r\n"
                  "Stream #1, 1/1000: Audio: ac3, 48000 Hz, 5.1(side), StartTime: 0.0, "
                  "Duration: N/A\r\n"
        << "01:02:03"
        << "2.00 GB"
        << "12345 kb/s"
        << "Video: h264, yuv420p, 1920x1080"
        << "Audio: ac3, 48000 Hz, 5.1(side)";
    // An empty text yields empty duration, size and bit rate, and the no-stream text for both
    // stream labels.
    QTest::newRow("nothing loaded") << QString() << ""
                                    << ""
                                    << "" << QString::fromUtf8("无") << QString::fromUtf8("无");
}

// Works without a window: CutInfoTexts fills the cut fields from InfoText alone, and
// MediaInfoLabelTexts turns them into label texts. For example, "Duration: 00:01:23.456" gives
// "00:01:23".
void InfoWindowTest::valuesCutFromTheInformationText() {
    QFETCH(QString, text);
    QFETCH(QString, duration);
    QFETCH(QString, size);
    QFETCH(QString, bitRate);
    QFETCH(QString, video);
    QFETCH(QString, audio);
    TMediaInfoFields fields;
    fields.InfoText = text.toStdString();
    CutInfoTexts(fields);
    const auto labels = MediaInfoLabelTexts(fields);
    QCOMPARE(Q(labels[ilDuration]), duration);
    QCOMPARE(Q(labels[ilFileSize]), size);
    QCOMPARE(Q(labels[ilBitRate]), bitRate);
    // The expected stream text is taken from the row only when the text has a "Video:" or "Audio:"
    // line; otherwise the no-stream text is expected. That is why the empty video cell of
    // "duration N/A" is never compared.
    if (!text.contains("Video:"))
        QCOMPARE(Q(labels[ilVideoStream]), QString::fromUtf8("无"));
    else
        QCOMPARE(Q(labels[ilVideoStream]), video);
    if (!text.contains("Audio:"))
        QCOMPARE(Q(labels[ilAudioStream]), QString::fromUtf8("无"));
    else
        QCOMPARE(Q(labels[ilAudioStream]), audio);
}

// Counts 1, 2 and 6 map to their own texts; -1 (no audio) is shown unchanged as "-1".
void InfoWindowTest::channelLabelNamesEveryLayout_data() {
    QTest::addColumn<QString>("channels");
    QTest::addColumn<QString>("shown");
    QTest::newRow("mono") << "1" << QString::fromUtf8("单声道");
    QTest::newRow("stereo") << "2" << QString::fromUtf8("立体声");
    QTest::newRow("5.1") << "6" << QString::fromUtf8("6声道");
    QTest::newRow("no audio") << "-1"
                              << "-1";
}

// The same window is shown twice on purpose, first with two channels and then with the row's
// count, so a label left over from the first showing would fail the second comparison.
void InfoWindowTest::channelLabelNamesEveryLayout() {
    QFETCH(QString, channels);
    QFETCH(QString, shown);
    // Each showing writes the label afresh: a six-channel file after a stereo one does not
    // keep "立体声".
    TForm9 form;
    TMediaInfoFields stereo;
    stereo.InfoChannels = "2";
    form.SetFields(stereo);
    form.show();
    QCOMPARE(form.ValueLabel(ilChannels)->text(), QString::fromUtf8("立体声"));
    form.hide();
    TMediaInfoFields fields;
    fields.InfoChannels = channels.toStdString();
    form.SetFields(fields);
    form.show();
    QCOMPARE(form.ValueLabel(ilChannels)->text(), shown);
}

void InfoWindowTest::valueLabelsAreTheBuddiesOfTheirCaptions() {
    TForm9 form;
    // The window title and all three group box titles are checked. Each box is found by the name
    // GroupBox1 to GroupBox3, and its "title" property is read so its widget type does not matter.
    QCOMPARE(form.windowTitle(), QString::fromUtf8("视频信息提示"));
    const QStringList groups = {"文件格式信息", "视频格式信息", "音频格式信息"};
    for (int g = 0; g < 3; ++g)
        QCOMPARE(Child<QWidget>(&form, qPrintable(QString("GroupBox%1").arg(g + 1)))
                     ->property("title")
                     .toString(),
                 groups[g]);
    TMediaInfoFields fields;
    fields.InfoWidth = "352";
    fields.InfoHeight = "288";
    form.SetFields(fields);
    form.show();
    QCOMPARE(form.CaptionLabel(ilResolution)->text(), QString::fromUtf8("视频分辨率："));
    // Every caption label's buddy is its own value label. Qt uses that buddy link to build the
    // accessible Label relation checked below.
    for (int i = 0; i < kMediaInfoLabelCount; ++i) {
        const auto label = static_cast<TMediaInfoLabel>(i);
        QCOMPARE(form.CaptionLabel(label)->buddy(), form.ValueLabel(label));
    }
    // The value label's accessible name is its shown text, 352*288 from the width and height set
    // above. Any Label relation whose name equals the caption text counts as labelled.
    QAccessibleInterface* value =
        QAccessible::queryAccessibleInterface(form.ValueLabel(ilResolution));
    QCOMPARE(value->text(QAccessible::Name), QString("352*288"));
    bool labelled = false;
    for (const auto& [other, relation] : value->relations(QAccessible::Label))
        labelled = labelled || other->text(QAccessible::Name) == QString::fromUtf8("视频分辨率：");
    QVERIFY(labelled);
}
