#pragma once

#include "main_window_hooks.h"

// Sets the preview panel's hooks of the main window: MakePreviewPanel (the panel of the player,
// made once as a child of the main window), StartPreview and StopPreview. Also installs the
// engine's preview window (the window side of IPreviewWindow). Needs the QApplication.
void InstallPreviewPanel(TMainWindowHooks& hooks);
