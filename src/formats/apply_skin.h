#pragma once

#include <functional>

class QWidget;

// The current skin applied to one window; each window calls it when it is shown. Empty: the
// window keeps the plain look (tests, or a program without the support windows).
using TApplySkin = std::function<void(QWidget* window)>;
