// The window tests of the add path run with the codec libraries loaded, a queue dispatcher as
// the main-thread dispatcher (pumped while a test waits), and $HOME and the settings folder in a
// temporary folder of their own.
#include "catalog_window_test.h"
#include "info_window_test.h"
#include "option_window_test.h"
#include "window_test_support.h"

#include "ff_loader.h"
#include "ff_logger.h"
#include "main_thread_dispatcher.h"
#include "queue_dispatcher.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <memory>

namespace {
QTemporaryDir* gRoot = nullptr;
} // namespace

QString TestRoot() {
    return gRoot->path();
}

int main(int argc, char** argv) {
    QTemporaryDir root;
    gRoot = &root;
    QDir(root.path()).mkpath("home");
    QDir(root.path()).mkpath("config");
    qputenv("HOME", QFile::encodeName(root.filePath("home")));
    qputenv("KALEONDAT_CONFIG_DIR", QFile::encodeName(root.filePath("config")));
    QApplication app(argc, argv);

    TFFLogger logger;
    logger.TriggerEventInMainThread = false;
    logger.OnLog = [](const TFFBaseComponent*, uint32_t, TLogLevel, const std::string&) {};
    if (!FFLoader().LoadLibs(kEngineLibraries)) {
        std::fprintf(stderr, "cannot load the codec libraries: %s\n",
                     FFLoader().LastErrMsg().c_str());
        return 1;
    }
    logger.InstallLogCallback();
    logger.SetLogLevel(llError);
    TQueueDispatcher dispatcher;
    SetMainThreadDispatcher(&dispatcher);

    int status = 0;
    {
        CatalogWindowTest catalog;
        status |= QTest::qExec(&catalog, argc, argv);
    }
    {
        OptionWindowTest options;
        status |= QTest::qExec(&options, argc, argv);
    }
    {
        InfoWindowTest info;
        status |= QTest::qExec(&info, argc, argv);
    }
    SetMainThreadDispatcher(nullptr);
    return status;
}
