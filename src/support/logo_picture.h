#pragma once

#include <QPixmap>

// The program's logo, drawn at `size` × `size` device-independent pixels.
QPixmap LogoPixmap(int size);
