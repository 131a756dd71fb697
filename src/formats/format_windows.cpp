#include "format_windows.h"

#include "engine_duration_source.h"
#include "file_info_window.h"
#include "format_catalog_window.h"
#include "option_settings_window.h"
#include "source_file_dialogs.h"

#include <QCoreApplication>
#include <QPointer>
#include <memory>

namespace {

// Owns the windows for the hooks. They have no parent (each is centred and modal on its own),
// so they are deleted here: when the application quits, or with the last hook.
struct TFormatWindows {
    TEngineDurationSource Durations; // the option window's own engine
    QPointer<TForm7> Catalog;
    QPointer<TForm8> Options;
    QPointer<TForm9> Info;
    QString Folder; // where the open-file dialogs start

    explicit TFormatWindows(const TApplySkin& applySkin) {
        Catalog = new TForm7(nullptr, applySkin);
        Options = new TForm8(nullptr, &Durations, applySkin);
        Info = new TForm9(nullptr, applySkin);
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, Catalog.data(),
                         [this]() { Free(); });
    }
    ~TFormatWindows() { Free(); }
    void Free() {
        delete Catalog.data();
        delete Options.data();
        delete Info.data();
    }
};

} // namespace

bool RunCatalogAndOptions(TForm7& catalog, TForm8& options, const TCatalogRequest& request) {
    if (request.Pending == nullptr)
        return false;
    options.BeginAdd(*request.Pending, request.SingleFile);
    for (;;) {
        if (catalog.exec() != TForm7::kNext)
            return false;
        options.SetContext(
            {catalog.Catalog().FormatChoice(), request.SourceFile, request.OutputDir, {}});
        if (options.exec() == QDialog::Accepted) {
            catalog.Catalog().OptionsConfirmed();
            return true;
        }
        // Back in the catalogue; the user goes on choosing.
        catalog.Catalog().OptionsCancelled();
    }
}

void InstallFormatWindows(TMainWindowHooks& hooks) {
    const TApplySkin applySkin = hooks.ApplySkin;
    auto windows = std::make_shared<TFormatWindows>(applySkin);
    hooks.ChooseOneFile = [windows, applySkin](QWidget* owner) -> std::optional<std::string> {
        const auto files = ChooseSourceFiles(owner, false, windows->Folder, applySkin);
        if (!files)
            return std::nullopt;
        return files->front();
    };
    hooks.ChooseManyFiles = [windows, applySkin](QWidget* owner) {
        return ChooseSourceFiles(owner, true, windows->Folder, applySkin);
    };
    hooks.ShowCatalog = [windows](QWidget*, const TCatalogRequest& request) {
        if (!windows->Catalog || !windows->Options)
            return false;
        return RunCatalogAndOptions(*windows->Catalog, *windows->Options, request);
    };
    hooks.ShowFileInfo = [windows](QWidget*, const std::string& sourceFile) {
        TFFEngine& engine = windows->Durations.Engine();
        // A row exists only after the libraries were loaded for adding it.
        if (!windows->Info || !engine.LibrariesLoaded())
            return;
        ShowFileInformation(*windows->Info, *engine.Probe(), sourceFile);
    };
}
