/*
 * Renders the compiled-in SVG logo into a transparent pixmap scaled by the device pixel ratio; for
 * example, size 96 at ratio 2 gives 192×192 physical pixels.
 */
#include "logo_picture.h"

#include "support_resources.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

QPixmap LogoPixmap(int size) {
    EnsureSupportResources();
    const qreal ratio = qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/about/logo.svg"));
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}
