/*
 * Builds and runs the Qt open dialog for source media files. SourceNameFilters turns each entry of
 * SourceFileFilters into a "label (globs)" name filter. MakeSourceFileDialog sets up a non-native
 * dialog, in one-file or many-file mode, with those filters. ChooseSourceFiles optionally skins
 * the dialog, shows it modally, and on acceptance writes the dialog's last directory back into the
 * caller's `folder`.
 */
#include "source_file_dialogs.h"

#include "source_file_filters.h"

#include <QFileDialog>

QStringList SourceNameFilters() {
    QStringList filters;
    for (const TSourceFileFilter& filter : SourceFileFilters()) {
        QStringList globs;
        // FilterGlobs already folds case and drops duplicates, and it turns "*.*" into "*" so the
        // all-files entry also matches names without a dot.
        for (const std::string& glob : FilterGlobs(filter))
            globs << QString::fromStdString(glob);
        // The dialog hides the last bracket (the globs), so each entry shows its own label.
        filters << QString::fromUtf8(filter.Label.data(),
                                     static_cast<qsizetype>(filter.Label.size())) +
                       " (" + globs.join(' ') + ")";
    }
    return filters;
}

std::unique_ptr<QFileDialog> MakeSourceFileDialog(QWidget* owner, bool many,
                                                  const QString& folder) {
    auto dialog = std::make_unique<QFileDialog>(owner, QString::fromUtf8("打开"), folder);
    dialog->setObjectName(many ? "OpenDialog2" : "OpenDialog1");
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(many ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    // Qt's own dialog: it takes the skin, and it matches the case-free globs on every desktop.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setOption(QFileDialog::HideNameFilterDetails, true);
    dialog->setNameFilters(SourceNameFilters());
    dialog->setSizeGripEnabled(true);
    return dialog;
}

std::optional<std::vector<std::string>>
ChooseSourceFiles(QWidget* owner, bool many, QString& folder, const TApplySkin& applySkin) {
    std::unique_ptr<QFileDialog> dialog = MakeSourceFileDialog(owner, many, folder);
    // An empty callable is skipped; the skin is applied before exec so it is in place when the
    // dialog first shows.
    if (applySkin)
        applySkin(dialog.get());
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    // Only an accepted dialog updates `folder`; a cancel leaves the caller's value unchanged.
    folder = dialog->directory().absolutePath();
    std::vector<std::string> files;
    for (const QString& file : dialog->selectedFiles())
        files.push_back(file.toStdString());
    // An accepted dialog with no selection is reported like a cancel, but `folder` has already
    // been updated.
    if (files.empty())
        return std::nullopt;
    return files;
}
