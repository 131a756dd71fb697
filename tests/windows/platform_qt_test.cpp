// The Qt half of the platform: the dispatcher's hand-overs (a worker's call runs on the GUI
// thread; a GUI thread that waits runs them) and the power-off found on PATH (a recording fake
// named systemctl; the real one never runs).

#include "power_off.h"
#include "qt_dispatcher.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>

class PlatformQtTest : public QObject {
    Q_OBJECT

private slots:
    void aWorkersCallRunsOnTheGuiThreadThroughTheEventLoop() {
        TQtDispatcher dispatcher;
        QVERIFY(dispatcher.IsMainThread());
        std::atomic<bool> returned{false};
        QThread* ranOn = nullptr;
        std::thread worker([&] {
            dispatcher.RunSync([&] { ranOn = QThread::currentThread(); });
            returned = true;
        });
        QTRY_VERIFY(returned.load());
        worker.join();
        QCOMPARE(ranOn, QThread::currentThread());
    }

    void aWaitingGuiThreadRunsTheHandOversAndAnExceptionStaysThere() {
        TQtDispatcher dispatcher;
        std::atomic<int> calls{0};
        std::atomic<bool> done{false};
        std::thread worker([&] {
            for (int i = 0; i < 5; ++i)
                dispatcher.RunSync([&] {
                    ++calls;
                    throw std::runtime_error("stays on the GUI thread");
                });
            done = true;
        });
        // As an engine's stop waits: no event loop of its own, only WaitAndProcess.
        for (int slice = 0; slice < 500 && !done.load(); ++slice)
            dispatcher.WaitAndProcess(std::chrono::milliseconds(20));
        worker.join();
        QCOMPARE(calls.load(), 5);
    }

    void wakeEndsAWaitEarly() {
        TQtDispatcher dispatcher;
        std::thread waker([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            dispatcher.Wake();
        });
        QElapsedTimer clock;
        clock.start();
        dispatcher.WaitAndProcess(std::chrono::seconds(10));
        waker.join();
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    }

    void powerOffRunsTheSystemctlFoundOnPath() {
        QTemporaryDir dir;
        const QString marker = dir.filePath("asked");
        QFile fake(dir.filePath("systemctl"));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        fake.write(QString("#!/bin/sh\necho \"$@\" > '%1'\n").arg(marker).toUtf8());
        fake.close();
        QVERIFY(fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", dir.path().toLocal8Bit());
        // Only the fake may ever be found here: anything else ends the test before the call.
        const std::string found = FindSystemctl();
        if (found != dir.filePath("systemctl").toStdString()) {
            qputenv("PATH", oldPath);
            QFAIL("the fake systemctl is not the one on PATH");
        }
        const bool started = SystemPowerOff();
        qputenv("PATH", QByteArray());
        QVERIFY(!SystemPowerOff()); // nothing on PATH: refused, nothing started
        qputenv("PATH", oldPath);
        QVERIFY(started);
        QTRY_VERIFY(QFile::exists(marker));
        QFile asked(marker);
        QVERIFY(asked.open(QIODevice::ReadOnly));
        QCOMPARE(asked.readAll().trimmed(), QByteArray("poweroff"));
    }
};

QTEST_MAIN(PlatformQtTest)
#include "platform_qt_test.moc"
