#include "three_row_window.h"

#include "job_list_model.h"
#include "main_window.h"

#include <QAction>
#include <QComboBox>
#include <QTest>

std::unique_ptr<TForm1> MakeThreeRowWindow(TWindowHarness& h, bool pause) {
    using fixtures::Fixture;
    // Slow enough (H.264 at 1280x720) that the run is still in the second row when looked at,
    // however fast the machine: the plain format converts the 30-s source in half a second.
    h.Script = TFormatScript{
        501, {{"VideoEncoders", "H264/AVC高清视频压缩器"}, {"FrameSizes", "1280*720"}}, {}, {}};
    auto w = h.MakeWindow();
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        return nullptr;
    w->AddGivenFiles({QString::fromStdString(h.Source(Fixture::VcdPalDat, "AVSEQ01.DAT")),
                      QString::fromStdString(h.Source(Fixture::Long30sDat, "AVSEQ02.DAT")),
                      QString::fromStdString(h.Source(Fixture::VcdPalDat, "AVSEQ03.DAT"))});
    w->findChild<QComboBox*>("ComboBox1")->setCurrentIndex(0);
    w->findChild<QAction*>("actStart1")->trigger();
    const auto& rows = w->Model().Rows();
    const bool reached = QTest::qWaitFor(
        [&] {
            return rows.size() == 3 && rows[0].Status == "完成" && rows[1].Progress >= 20 &&
                   rows[1].Progress <= 70;
        },
        120000);
    if (!reached) {
        qWarning("the run did not reach the second row's middle in time");
        return nullptr;
    }
    if (pause)
        w->findChild<QAction*>("actPause1")->trigger();
    w->ListModel().Flush();
    QTest::qWait(50);
    return w;
}
