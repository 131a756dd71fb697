#pragma once

// An image button of the preview panel: a normal picture, and a highlighted one while the mouse
// is over it. Its hint is its tooltip and its accessible name.

#include <QAbstractButton>
#include <QIcon>

class TImageButton : public QAbstractButton {
    Q_OBJECT
public:
    TImageButton(const QString& hint, const QString& picture, QWidget* parent = nullptr);

    // Another pair of pictures (the mute button: sound on / sound off).
    void SetPicture(const QString& picture);
    QString Picture() const { return picture_; }
    bool Highlighted() const { return hover_; }
    QSize sizeHint() const override { return QSize(32, 32); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString picture_;
    QIcon normal_;
    QIcon hover_icon_;
    bool hover_ = false;
};
