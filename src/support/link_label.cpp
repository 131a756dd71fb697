/*
 * Makes a QLabel act as a link: underlined, with a pointing cursor, reachable by keyboard and
 * showing its target as a tooltip. It emits activated with that target on a left click or an
 * activation key.
 */
#include "link_label.h"

#include <QKeyEvent>
#include <QMouseEvent>

TLinkLabel::TLinkLabel(const QString& text, std::string target, QWidget* parent)
    : QLabel(text, parent), target_(std::move(target)) {
    setProperty("link", true);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(text);
    setToolTip(QString::fromStdString(target_));
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the label, after the pointer was dragged away, opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit activated(target_);
    QLabel::mouseReleaseEvent(event);
}

void TLinkLabel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space) {
        emit activated(target_);
        return;
    }
    QLabel::keyPressEvent(event);
}
