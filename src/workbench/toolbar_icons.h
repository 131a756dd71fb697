#pragma once

#include <QIcon>

// A toolbar picture: the installed freedesktop icon theme's `themeName` when the theme has it,
// else our own SVG ":/toolbar/<fallback>.svg".
QIcon ToolbarIcon(const char* themeName, const char* fallback);
