/*
 * Turns a target into a URL and opens it with the desktop's default handler.
 */
#include "qt_desktop_opener.h"

#include <QDesktopServices>
#include <QUrl>

bool TQtDesktopOpener::Open(const std::string& target) {
    if (target.empty())
        return false;
    const QString text = QString::fromStdString(target);
    // Only a leading '/' marks a local path, so a relative path is parsed as a URL.
    const QUrl url = text.startsWith('/') ? QUrl::fromLocalFile(text) : QUrl(text);
    if (!url.isValid())
        return false;
    return QDesktopServices::openUrl(url);
}
