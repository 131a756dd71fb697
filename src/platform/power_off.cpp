/*
 * Finds systemctl on PATH and starts "systemctl poweroff" as a detached process.
 */
#include "power_off.h"

#include <QProcess>
#include <QStandardPaths>

std::string FindSystemctl() {
    return QStandardPaths::findExecutable("systemctl").toStdString();
}

bool SystemPowerOff() {
    const std::string program = FindSystemctl();
    if (program.empty())
        return false;
    // startDetached returns once the process has started, so true says nothing about whether the
    // machine actually powers off.
    return QProcess::startDetached(QString::fromStdString(program), {"poweroff"});
}
