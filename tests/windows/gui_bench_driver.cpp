// kd-gui-bench: converts the files given from the main window, as a user would (added together,
// format 1 at its defaults, N at a time), and measures the GUI thread meanwhile:
//   - a 10 ms heartbeat timer on the GUI thread: the intervals between its ticks (maximum and
//     99th percentile; an idle thread gives 10 ms);
//   - the list's update notices (coalesced row changes) and the list's actual paints per second;
//   - the batch's wall time from "转换" to the end of the run, and the whole process's.
// Prints one line of key=value pairs. usage: kd-gui-bench [--jobs N] FILE...
// With --idle SECONDS instead of files it only keeps the window open and the heartbeat going for
// that long: the scheduler's share of the figures when something else loads the machine.

#include "job_list_model.h"
#include "main_window.h"
#include "window_harness.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Counts the paint events of one widget.
class TPaintCounter : public QObject {
public:
    int Paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++Paints;
        return QObject::eventFilter(watched, event);
    }
};

class TGuiBench : public QObject {
    Q_OBJECT
public:
    TGuiBench(int jobs, QStringList files, int idleS)
        : jobs_(jobs), files_(std::move(files)), idleS_(idleS) {}
    int Result = 1;

private slots:
    void convertFromTheWindow() {
        TWindowHarness h;
        auto w = h.MakeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->findChild<QComboBox*>("ComboBox1")->setCurrentIndex(0);
        w->findChild<QComboBox*>("ComboBox2")->setCurrentIndex(1);
        w->findChild<QComboBox*>("ComboBox4")->setCurrentIndex(jobs_ - 1);
        if (!files_.isEmpty())
            w->AddGivenFiles(files_);
        QCOMPARE(w->ListModel().rowCount(), files_.size());

        TPaintCounter paints;
        w->findChild<QTableView*>("ListView1")->viewport()->installEventFilter(&paints);
        std::vector<double> intervalsMs;
        intervalsMs.reserve(100000);
        QElapsedTimer beat;
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        heartbeat.setInterval(10);
        connect(&heartbeat, &QTimer::timeout, this, [&] {
            intervalsMs.push_back(static_cast<double>(beat.nsecsElapsed()) / 1e6);
            beat.restart();
        });

        const int updatesBefore = w->ListModel().FlushCount();
        QElapsedTimer batch;
        batch.start();
        beat.start();
        heartbeat.start();
        if (files_.isEmpty()) {
            QTest::qWait(idleS_ * 1000);
        } else {
            w->findChild<QAction*>("actStart1")->trigger();
            while (w->Model().RunInProgress())
                QTest::qWait(5);
        }
        const double batchS = static_cast<double>(batch.nsecsElapsed()) / 1e9;
        heartbeat.stop();

        bool allDone = !files_.isEmpty();
        for (const TJobRow& row : w->Model().Rows())
            allDone = allDone && row.Status == "完成";
        std::vector<double> sorted = intervalsMs;
        std::sort(sorted.begin(), sorted.end());
        const double maxMs = sorted.empty() ? 0 : sorted.back();
        const double p99Ms =
            sorted.empty() ? 0 : sorted[static_cast<size_t>(0.99 * (sorted.size() - 1))];
        const int updates = w->ListModel().FlushCount() - updatesBefore;
        std::printf("batch_wall=%.2f ticks=%zu heartbeat_max_ms=%.1f heartbeat_p99_ms=%.1f "
                    "list_updates_per_s=%.2f list_paints_per_s=%.2f rows_done=%s\n",
                    batchS, intervalsMs.size(), maxMs, p99Ms, updates / batchS,
                    paints.Paints / batchS, allDone ? "yes" : "no");
        std::fflush(stdout);
        Result = allDone || files_.isEmpty() ? 0 : 1;
        w->close();
    }

private:
    int jobs_;
    QStringList files_;
    int idleS_;
};

} // namespace

int main(int argc, char** argv) {
    int jobs = 2;
    int idleS = 0;
    QStringList files;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == "--jobs" && i + 1 < argc)
            jobs = std::clamp(std::atoi(argv[++i]), 1, 10);
        else if (a == "--idle" && i + 1 < argc)
            idleS = std::clamp(std::atoi(argv[++i]), 1, 600);
        else
            files << a;
    }
    if (files.isEmpty() == (idleS == 0)) {
        std::fprintf(stderr, "usage: kd-gui-bench [--jobs N] FILE... | --idle SECONDS\n");
        return 2;
    }
    TGuiBench bench(jobs, files, idleS);
    char* testArgs[] = {argv[0], const_cast<char*>("-silent")};
    const int failures = RunWindowTests(2, testArgs, bench);
    return failures != 0 ? 1 : bench.Result;
}

#include "gui_bench_driver.moc"
