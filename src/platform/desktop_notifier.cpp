/*
 * Sends a single Notify call to the notification service on the session bus, and builds the
 * run-end message text.
 */
#include "desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

bool TDesktopNotifier::Notify(const QString& summary, const QString& body, const QString& icon) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, "Notify");
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the
    // server's default).
    call << QString("KaleonDAT") << 0u << icon << summary << body << QStringList() << QVariantMap()
         << -1;
    // send() returns once the message is queued, without waiting for a reply, so a missing service
    // is not reported here.
    return bus.send(call);
}

QString TDesktopNotifier::RunEndedText(int converted, int failed) {
    // A failed count of zero or less adds nothing after the success part.
    QString text = QString("转换完毕：%1个文件成功").arg(converted);
    if (failed > 0)
        text += QString("，%1个文件失败").arg(failed);
    return text;
}
