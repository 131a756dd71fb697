// The window tests of the add path run with the codec libraries loaded, a queue dispatcher as
// the main-thread dispatcher (pumped while a test waits), and $HOME and the settings folder in a
// temporary folder of their own.
#include "add_path_test.h"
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
#include <clocale>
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
    // As the program does: the engine's option numbers stay in the C form under any locale.
    std::setlocale(LC_NUMERIC, "C");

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

    // KD_TEST_CLASS=AddPathTest runs one class only (its functions may follow on the line).
    const QByteArray only = qgetenv("KD_TEST_CLASS");
    const auto run = [&](QObject& test) {
        if (!only.isEmpty() && only != test.metaObject()->className())
            return 0;
        return QTest::qExec(&test, argc, argv);
    };
    int status = 0;
    {
        CatalogWindowTest catalog;
        status |= run(catalog);
    }
    {
        OptionWindowTest options;
        status |= run(options);
    }
    {
        InfoWindowTest info;
        status |= run(info);
    }
    {
        AddPathTest add;
        status |= run(add);
    }
    SetMainThreadDispatcher(nullptr);
    return status;
}
