// The end-of-run notification reaches a notification service on a private session bus (the
// test runs under dbus-run-session) as one Notify call with our texts; with no service on the
// bus, sending it is harmless.

#include "desktop_notifier.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QTest>

// Stands in for a notification service: exported on the bus under the standard interface name, it
// counts Notify calls and keeps the last summary and body.
class TFakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    int Calls = 0;
    QString Summary;
    QString Body;

public slots:
    // The parameters match the interface's Notify method, so a call with that signature is
    // delivered to this slot; it returns a nonzero notification id.
    uint Notify(const QString& appName, uint replacesId, const QString& icon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int timeout) {
        Q_UNUSED(appName)
        Q_UNUSED(replacesId)
        Q_UNUSED(icon)
        Q_UNUSED(actions)
        Q_UNUSED(hints)
        Q_UNUSED(timeout)
        ++Calls;
        Summary = summary;
        Body = body;
        return 1;
    }
};

class NotifierTest : public QObject {
    Q_OBJECT
private slots:
    // With no service registered on the bus, Notify must still report success.
    void NoServiceIsHarmless() {
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        QVERIFY(TDesktopNotifier::Notify("KaleonDAT格式转换器", "x", "kaleondat"));
    }
    void OneCallReachesTheService() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        TFakeNotifications fake;
        // Registers the notifier's own service name and object path, so its call lands on the
        // fake.
        QVERIFY(bus.registerService(TDesktopNotifier::kService));
        QVERIFY(
            bus.registerObject(TDesktopNotifier::kPath, &fake, QDBusConnection::ExportAllSlots));
        QVERIFY(TDesktopNotifier::Notify("KaleonDAT格式转换器",
                                         TDesktopNotifier::RunEndedText(3, 1), "kaleondat"));
        // Delivery of the call is not immediate, so the count is polled for up to 5 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(fake.Calls, 1, 5000);
        QCOMPARE(fake.Summary, QString("KaleonDAT格式转换器"));
        QCOMPARE(fake.Body, QString("转换完毕：3个文件成功，1个文件失败"));
        // With no failures, the body has no failure part.
        QCOMPARE(TDesktopNotifier::RunEndedText(4, 0), QString("转换完毕：4个文件成功"));
        // Unregistering frees the name and path again for later tests on the same bus.
        bus.unregisterObject(TDesktopNotifier::kPath);
        bus.unregisterService(TDesktopNotifier::kService);
    }
};

QTEST_GUILESS_MAIN(NotifierTest)
#include "notifier_test.moc"
