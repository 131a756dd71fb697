#pragma once

#include <QPixmap>

// The catalogue's pictures: our own drawings, one per picture index of each tab's picture list,
// 60x60 pixels. A null pixmap for an index outside the tab's list.
QPixmap CatalogPicture(int page, int pictureIndex);
