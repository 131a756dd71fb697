#pragma once

// What the preview panel's tests look for on its widgets: a picture that is all black (nothing
// open) and the image buttons by the hint they are named after.

#include <QImage>
#include <QString>

class QWidget;
class TImageButton;

bool AllBlack(const QImage& image);

// The image button under `root` whose accessible name and tool tip are `hint`; null when none.
TImageButton* ButtonByHint(QWidget* root, const QString& hint);
