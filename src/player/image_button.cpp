/*
 * Paints a fixed 32×32 button from two SVG resources named after SetPicture's argument, using the
 * hover one while the mouse is over it or it has keyboard focus; enter and leave flip hover_ and
 * repaint.
 */
#include "image_button.h"

#include <QPainter>

TImageButton::TImageButton(const QString& hint, const QString& picture, QWidget* parent)
    : QAbstractButton(parent) {
    setToolTip(hint);
    setAccessibleName(hint);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(32, 32);
    SetPicture(picture);
}

void TImageButton::SetPicture(const QString& picture) {
    picture_ = picture;
    normal_ = QIcon(QString(":/player/%1_normal.svg").arg(picture));
    hover_icon_ = QIcon(QString(":/player/%1_hover.svg").arg(picture));
    update();
}

void TImageButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QIcon& icon = (hover_ || hasFocus()) ? hover_icon_ : normal_;
    // A disabled button paints in the icon's disabled mode.
    icon.paint(&painter, rect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

void TImageButton::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TImageButton::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}
