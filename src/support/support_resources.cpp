#include "support_resources.h"

#include <QtCore/qglobal.h>
#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitSupportResourceFiles() {
    Q_INIT_RESOURCE(skins);
    Q_INIT_RESOURCE(about);
}

void EnsureSupportResources() {
    static std::once_flag once;
    std::call_once(once, InitSupportResourceFiles);
}
