#pragma once

#include "main_window_hooks.h"

// Creates the About window (TForm4) and the update window (TForm6) once and sets the hooks of
// the skin menu and the help menu: ApplySkin, FillSkinMenu, OpenHelp, ShowUpdate, OpenWebSite,
// OpenSupportMail, ShowAbout. Needs the QApplication; the windows are freed when the last copy
// of the hooks goes or when the application quits, whichever comes first.
void InstallSupportWindows(TMainWindowHooks& hooks);
