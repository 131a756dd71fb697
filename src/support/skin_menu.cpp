/*
 * Fills the skin menu as one exclusive group of checkable actions; each action applies its look to
 * the given window and stores its value in system.ini.
 */
#include "skin_menu.h"

#include "settings_file.h"
#include "skin_applier.h"
#include "skin_table.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPointer>
#include <QWidget>

void FillSkinMenu(QMenu* menu, QWidget* window) {
    if (menu == nullptr)
        return;
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    const std::string current = ReadSkinValue(settings::SystemIni());
    for (const TSkinEntry& entry : SkinMenuItems()) {
        QAction* action = menu->addAction(QString::fromUtf8(entry.MenuCaption));
        action->setObjectName(QString::fromUtf8(entry.Value));
        action->setCheckable(true);
        // When the stored value is "Error" or unknown, no item is ticked.
        action->setChecked(current == entry.Value);
        group->addAction(action);
        const std::string value = entry.Value;
        // The QPointer lets an action outlive its window: if the window is gone, the value is
        // still stored but no look is applied.
        QPointer<QWidget> target(window);
        QObject::connect(action, &QAction::triggered, menu, [value, target]() {
            if (target)
                ApplySkinValue(target, value);
            TIniFile ini = settings::SystemIni();
            std::string error;
            if (!WriteSkinValue(ini, value, &error))
                LogSupportLine("皮肤设置无法保存: " + error);
        });
    }
}
