/*
 * Registers three main-window hooks that share one guarded pointer to the panel. MakePreviewPanel
 * creates a TPreviewPanel and records it. StartPreview and StopPreview forward to it only while it
 * exists, so they do nothing before creation or after the widget is deleted. The Qt preview-window
 * factory is installed first.
 */
#include "preview_panel_install.h"

#include "preview_panel.h"
#include "preview_window_qt.h"
#include "settings_file.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QPointer>

#include <memory>

void InstallPreviewPanel(TMainWindowHooks& hooks) {
    InstallQtPreviewWindow();
    // A QPointer becomes null when the widget is deleted.
    auto panel = std::make_shared<QPointer<TPreviewPanel>>();
    hooks.MakePreviewPanel = [panel](QWidget* parent) -> QWidget* {
        auto* made = new TPreviewPanel(parent, settings::SystemIni().Path(), [parent] {
            // "停止" acts only while the job list has a row selected.
            auto* list =
                parent ? parent->window()->findChild<QAbstractItemView*>("ListView1") : nullptr;
            return list && list->selectionModel() && list->selectionModel()->hasSelection();
        });
        *panel = made;
        return made;
    };
    hooks.StartPreview = [panel](const std::string& file) {
        if (*panel)
            (*panel)->StartPreview(file);
    };
    hooks.StopPreview = [panel] {
        if (*panel)
            (*panel)->StopPreview();
    };
}
