/*
 * Builds toolbar icons that prefer the desktop icon theme and fall back to SVGs compiled into the
 * toolbar resource.
 */
#include "toolbar_icons.h"

#include <QString>

static void InitToolbarResources() {
    Q_INIT_RESOURCE(toolbar);
}

QIcon ToolbarIcon(const char* themeName, const char* fallback) {
    // The function-local static registers the resource exactly once, on the first call.
    static const bool initialised = (InitToolbarResources(), true);
    (void)initialised;
    const QIcon own(QString(":/toolbar/%1.svg").arg(QString::fromLatin1(fallback)));
    return QIcon::fromTheme(QString::fromLatin1(themeName), own);
}
