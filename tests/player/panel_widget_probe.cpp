/*
 * Helpers for the preview panel's widget tests: one checks whether a picture is all black, the
 * other finds an image button by its hint.
 */
#include "panel_widget_probe.h"

#include "image_button.h"

#include <QWidget>

bool AllBlack(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    // A grey of 16 or less still counts as black, and an empty image counts as black too.
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if (qGray(rgb.pixel(x, y)) > 16)
                return false;
    return true;
}

TImageButton* ButtonByHint(QWidget* root, const QString& hint) {
    for (auto* b : root->findChildren<TImageButton*>())
        if (b->accessibleName() == hint && b->toolTip() == hint)
            return b;
    return nullptr;
}
