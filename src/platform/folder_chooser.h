#pragma once

#include <optional>
#include <string>

class QWidget;

// The folder selection dialog (file-system folders only) with `title`, opened at `start`; empty
// when cancelled.
std::optional<std::string> ChooseFolder(QWidget* owner, const std::string& title,
                                        const std::string& start);
