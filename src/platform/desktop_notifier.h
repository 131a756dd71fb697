#pragma once

#include <QString>

// A desktop notification through the freedesktop notification service on the session bus.
// The call is sent without waiting for an answer: a desktop without the service (or without a
// session bus) simply shows nothing, and the window never blocks on it.
class TDesktopNotifier {
public:
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";

    // False when there is no session bus to send it on.
    static bool Notify(const QString& summary, const QString& body, const QString& icon);

    // "转换完毕：3个文件成功，1个文件失败" (the failure part only when some failed).
    static QString RunEndedText(int converted, int failed);
};
