/*
 * Wraps the Qt folder dialog and turns a cancelled dialog into an empty optional.
 */
#include "folder_chooser.h"

#include <QFileDialog>

std::optional<std::string> ChooseFolder(QWidget* owner, const std::string& title,
                                        const std::string& start) {
    const QString folder =
        QFileDialog::getExistingDirectory(owner, QString::fromStdString(title),
                                          QString::fromStdString(start), QFileDialog::ShowDirsOnly);
    // The dialog reports cancellation as an empty string, so no folder is returned in that case.
    if (folder.isEmpty())
        return std::nullopt;
    return folder.toStdString();
}
