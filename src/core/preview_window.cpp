/*
 * Keeps one process-wide preview window factory behind a mutex and formats caption times.
 * CreatePreviewWindow copies the factory under the lock and calls it after releasing the lock, so
 * a slow factory does not block SetPreviewWindowFactory. An empty factory gives null.
 */
#include "preview_window.h"

#include "str_format.h"

extern "C" {
#include <libavutil/avutil.h>
}

#include <mutex>

namespace {
// Function-local statics are built on first use, so a factory can be set during static
// initialisation of another file.
std::mutex& FactoryLock() {
    static std::mutex lock;
    return lock;
}
TPreviewWindowFactory& Factory() {
    static TPreviewWindowFactory factory;
    return factory;
}
} // namespace

void SetPreviewWindowFactory(TPreviewWindowFactory factory) {
    std::lock_guard lk(FactoryLock());
    Factory() = std::move(factory);
}

std::unique_ptr<IPreviewWindow> CreatePreviewWindow() {
    TPreviewWindowFactory factory;
    {
        std::lock_guard lk(FactoryLock());
        factory = Factory();
    }
    return factory ? factory() : nullptr;
}

std::string PreviewCaption(int64_t timeUs) {
    if (timeUs == AV_NOPTS_VALUE)
        return "N/A";
    const int64_t ms = timeUs / 1000;
    // Example: 3,723,456,000 µs is 3,723,456 ms, which gives hours 1, minutes 62 % 60 = 2, seconds
    // 3723 % 60 = 3 and milliseconds 456, so "01:02:03.456".
    return StrFormat("%.2d:%.2d:%.2d.%.3d", static_cast<int>(ms / 3600000),
                     static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60),
                     static_cast<int>(ms % 1000));
}
