#pragma once

// What the main window takes from the windows and panels that other folders of the program
// provide: the catalogue and option windows, the information window, the preview panel, the
// skins, the update, About and help windows. The GUI program fills these at start-up (each
// folder has one install function that creates its windows and sets its hooks); the tests set
// only what they need. An unset hook leaves its menu item or step without effect.

#include "workbench_ui.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class QWidget;

struct TMainWindowHooks {
    // ---- the open-file dialogs of "添加一个视频文件" and "添加多个视频文件" (with their filter
    // list); empty when cancelled. The several-files dialog gives the files in its own order.
    std::function<std::optional<std::string>(QWidget* owner)> ChooseOneFile;
    std::function<std::optional<std::vector<std::string>>(QWidget* owner)> ChooseManyFiles;

    // ---- formats: the catalogue then the option window, modally; true when the user confirmed
    // and `request.Pending` was written.
    std::function<bool(QWidget* owner, const TCatalogRequest& request)> ShowCatalog;
    // The media information window for a source file of the list, modally.
    std::function<void(QWidget* owner, const std::string& sourceFile)> ShowFileInfo;

    // ---- preview panel: made once as a child of `parent` and placed where the panel stands; the
    // two calls open a source paused in it and stop it (the panel turns black).
    std::function<QWidget*(QWidget* parent)> MakePreviewPanel;
    std::function<void(const std::string& sourceFile)> StartPreview;
    std::function<void()> StopPreview;

    // ---- platform: the folder selection dialog (empty when cancelled) and the power-off of the
    // completion action. The GUI program sets the real ones; tests set recording fakes, so that
    // no test ever powers the machine off.
    std::function<std::optional<std::string>(QWidget* owner, const std::string& title,
                                             const std::string& start)>
        ChooseFolder;
    std::function<void()> PowerOff;

    // ---- the saved queue: the file the list is kept in between sessions and restored from at
    // start-up ("" keeps the list in memory only, as the tests do).
    std::string QueueFile;

    // ---- support: the skin of the settings file applied to one window (each window calls it at
    // its own times); the items of the "皮肤" drop-down menu added to `menu`, acting on `window`.
    std::function<void(QWidget* window)> ApplySkin;
    std::function<void(QMenu* menu, QWidget* window)> FillSkinMenu;
    // The help menu's items.
    std::function<void(QWidget* owner)> OpenHelp;        // "帮助系统?"
    std::function<void(QWidget* owner)> ShowUpdate;      // "网上升级..."
    std::function<void(QWidget* owner)> OpenWebSite;     // "软件网站"
    std::function<void(QWidget* owner)> OpenSupportMail; // "作者联系信箱"
    std::function<void(QWidget* owner)> ShowAbout;       // "关于软件"
};
