#pragma once

#include "apply_skin.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QFileDialog;
class QWidget;

// The filter list of the open-file dialogs as Qt name filters: each shows its own label, and
// matches its patterns regardless of case.
QStringList SourceNameFilters();

// The open-file dialog of "添加一个视频文件" (`many` false: one existing file) or of
// "添加多个视频文件" (`many` true: several), starting in `folder` when not empty.
std::unique_ptr<QFileDialog> MakeSourceFileDialog(QWidget* owner, bool many, const QString& folder);

// Shows the dialog modally. Empty when cancelled; `folder` is updated to where the user was.
std::optional<std::vector<std::string>>
ChooseSourceFiles(QWidget* owner, bool many, QString& folder, const TApplySkin& applySkin);
