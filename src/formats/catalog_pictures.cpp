/*
 * Renders the catalogue's pictures from SVG files built into the program's resources, sized for
 * the screen's pixel ratio; the resource bundle is registered on the first call.
 */
#include "catalog_pictures.h"

#include "format_catalog_data.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>
#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitFormatPictures() {
    Q_INIT_RESOURCE(formats);
}

namespace {

constexpr int kPictureSize = 60;
// File prefix of each tab's pictures, in page order.
constexpr const char* kTabPrefix[kCatalogTabCount] = {"dat", "device", "computer", "audio"};

} // namespace

QPixmap CatalogPicture(int page, int pictureIndex) {
    static std::once_flag once;
    // std::call_once registers the bundle once, even when several threads ask for their first
    // picture at the same time.
    std::call_once(once, InitFormatPictures);
    if (page < 0 || page >= kCatalogTabCount || pictureIndex < 0 ||
        pictureIndex >= CatalogTabs()[static_cast<std::size_t>(page)].PictureCount)
        return {};
    // Page 1, index 7 gives ":/formats/device_07.svg", because the index is padded with zeros to
    // two decimal digits.
    const QString path = QString(":/formats/%1_%2.svg")
                             .arg(QString::fromLatin1(kTabPrefix[page]))
                             .arg(pictureIndex, 2, 10, QLatin1Char('0'));
    const qreal ratio = qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
    // At a ratio of 2 the pixmap holds 120x120 device pixels, and setting the ratio afterwards
    // makes it lay out as 60x60.
    QPixmap pixmap(QSize(kPictureSize, kPictureSize) * ratio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}
