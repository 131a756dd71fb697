#pragma once

#include "main_window_hooks.h"

class TForm7;
class TForm8;

// Creates the catalogue (TForm7), the option window (TForm8, with its own engine for the range
// preset) and the information window (TForm9) once, and sets the hooks of the add path and of
// "信息": ChooseOneFile, ChooseManyFiles, ShowCatalog and ShowFileInfo. The windows take the skin
// through hooks.ApplySkin as it is set when this is called (install the support windows first).
// Needs the QApplication; the windows are freed when the last copy of the hooks goes or when the
// application quits, whichever comes first.
void InstallFormatWindows(TMainWindowHooks& hooks);

// The catalogue and then the option window as one modal flow: "下一步" hides the catalogue and
// shows the option window; its "取消" brings the catalogue back; its "确定" ends both. True when
// the option window confirmed and wrote `request.Pending`; false when the catalogue was
// cancelled or closed.
bool RunCatalogAndOptions(TForm7& catalog, TForm8& options, const TCatalogRequest& request);
