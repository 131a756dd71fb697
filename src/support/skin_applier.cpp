#include "skin_applier.h"

#include "ff_logger.h"
#include "settings_file.h"
#include "skin_table.h"
#include "support_resources.h"

#include <QApplication>
#include <QFile>
#include <QWidget>
#include <cstdio>

void LogSupportLine(const std::string& line) {
    if (TFFLogger::Instance() != nullptr)
        LogComponent(nullptr, llWarning, line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

QString LoadSkinSheet(const std::string& value) {
    EnsureSupportResources();
    QString path;
    if (const QByteArray dir = qgetenv("KALEONDAT_SKIN_DIR"); !dir.isEmpty())
        path = QString::fromLocal8Bit(dir) + "/" + QString::fromStdString(value) + ".qss";
    else
        path = QString::fromStdString(SkinSheetResource(value));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        LogSupportLine("皮肤文件无法读取: " + path.toStdString() + ": " +
                       file.errorString().toStdString());
        return QString();
    }
    const QString sheet = QString::fromUtf8(file.readAll());
    if (file.error() != QFileDevice::NoError || sheet.trimmed().isEmpty()) {
        LogSupportLine("皮肤文件无法读取: " + path.toStdString());
        return QString();
    }
    return sheet;
}

namespace {

// The looks that were skin files of the old program also bring the application back from the
// minimised state (a no-op when nothing is minimised).
void RestoreApplication() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isMinimized())
            w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
}

} // namespace

bool ApplySkinValue(QWidget* window, const std::string& value) {
    const std::optional<TSkinEntry> entry = FindSkin(value);
    if (!entry || window == nullptr)
        return false;
    const QString sheet = LoadSkinSheet(value);
    if (sheet.isNull())
        return false;
    // The sheet is the window's own, so a dialog that is open keeps its look until it is shown
    // again; every sheet styles the same selectors, so it also wins over an owner's sheet.
    window->setStyleSheet(sheet);
    window->setProperty("kdSkin", QString::fromStdString(value));
    if (entry->RestoresApplication)
        RestoreApplication();
    return true;
}

bool ApplySkin(QWidget* window) {
    const TIniFile ini = settings::SystemIni();
    return ApplySkinValue(window, ReadSkinValue(ini));
}
