#pragma once

// The one helper through which every window takes its look: the main window once when it is
// created, each dialog each time it is shown.

#include <QString>
#include <string>

class QWidget;

// Applies the look stored in "system.ini" ("skin"/"SetSkin") to `window` alone. A missing
// setting or a value of no look ("other", "Error", ...) leaves the window as it is. True when a
// look was applied.
bool ApplySkin(QWidget* window);

// Applies the look of `value` to `window` alone; false (the window unchanged) for a value of no
// look, or when the look's sheet is missing or unreadable (one log line says which).
bool ApplySkinValue(QWidget* window, const std::string& value);

// The style sheet of `value`: from $KALEONDAT_SKIN_DIR/<value>.qss when that variable is set (to
// try a look without rebuilding), else the compiled-in one. Null when it cannot be read.
QString LoadSkinSheet(const std::string& value);

// One line to the program's log (the log pane when the router exists, else standard error).
void LogSupportLine(const std::string& line);
