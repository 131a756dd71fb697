#pragma once

class QMenu;
class QWidget;

// Adds the items of the "皮肤" drop-down menu to `menu`, in menu order, acting on `window`: an
// item applies its look to `window` at once and stores its value in "system.ini". The other
// windows take the new look the next time they are shown. The item of the stored look is ticked.
void FillSkinMenu(QMenu* menu, QWidget* window);
