// kaleondat-cli convert: adds files to the main window's model as the window would, with the
// format chosen and tuned from the command line, runs the list and prints every row change.

#include "cli_verbs.h"
#include "signal_watcher.h"

#include "engine_duration_source.h"
#include "ff_loader.h"
#include "ff_logger.h"
#include "main_thread_dispatcher.h"
#include "queue_dispatcher.h"
#include "scripted_catalog.h"
#include "workbench_model.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: kaleondat-cli convert --format CODE [--pick COLUMN=ITEM]... "
    "[--effect hflip|vflip|negate]... [--range HH:MM:SS-HH:MM:SS] [--output-dir DIR] "
    "[--overwrite] [--jobs N] [--priority 0-3] [--in-process] FILE...\n";

struct TConvertArgs {
    TFormatScript Script;
    bool HaveFormat = false;
    std::string OutputDir;
    bool Overwrite = false;
    int Jobs = 1;
    int Priority = 3;
    bool InProcess = false; // tasks in threads of this process rather than worker processes
    std::vector<std::string> Files;
};

bool ParseInt(const char* text, int low, int high, int& value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < low || v > high)
        return false;
    value = static_cast<int>(v);
    return true;
}

// False (with the reason printed) for a usage error.
bool ParseArgs(int argc, char** argv, TConvertArgs& args) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "kaleondat-cli convert: %s needs a value\n", name);
                return nullptr;
            }
            return argv[++i];
        };
        if (a == "--format") {
            const char* v = value("--format");
            if (!v || !ParseInt(v, 0, 100000, args.Script.Code)) {
                std::fprintf(stderr, "kaleondat-cli convert: --format needs a format code\n");
                return false;
            }
            args.HaveFormat = true;
        } else if (a == "--pick") {
            const char* v = value("--pick");
            if (!v)
                return false;
            const std::string pick = v;
            const size_t eq = pick.find('=');
            if (eq == std::string::npos) {
                std::fprintf(stderr, "kaleondat-cli convert: --pick needs COLUMN=ITEM\n");
                return false;
            }
            args.Script.Picks.emplace_back(pick.substr(0, eq), pick.substr(eq + 1));
        } else if (a == "--effect") {
            const char* v = value("--effect");
            if (!v)
                return false;
            const std::optional<TVideoEffect> effect = VideoEffectByName(v);
            if (!effect) {
                std::fprintf(stderr,
                             "kaleondat-cli convert: unknown effect '%s'; valid: hflip, vflip, "
                             "negate\n",
                             v);
                return false;
            }
            args.Script.Effects.push_back(*effect);
        } else if (a == "--range") {
            const char* v = value("--range");
            if (!v)
                return false;
            args.Script.Range = v;
        } else if (a == "--output-dir") {
            const char* v = value("--output-dir");
            if (!v)
                return false;
            args.OutputDir = v;
        } else if (a == "--overwrite") {
            args.Overwrite = true;
        } else if (a == "--jobs") {
            const char* v = value("--jobs");
            if (!v || !ParseInt(v, 1, 10, args.Jobs)) {
                std::fprintf(stderr, "kaleondat-cli convert: --jobs takes 1 to 10\n");
                return false;
            }
        } else if (a == "--priority") {
            const char* v = value("--priority");
            if (!v || !ParseInt(v, 0, 3, args.Priority)) {
                std::fprintf(stderr, "kaleondat-cli convert: --priority takes 0 to 3\n");
                return false;
            }
        } else if (a == "--in-process") {
            args.InProcess = true;
        } else if (a.rfind("--", 0) == 0) {
            std::fprintf(stderr, "kaleondat-cli convert: unknown option %s\n", a.c_str());
            return false;
        } else {
            args.Files.push_back(a);
        }
    }
    if (!args.HaveFormat || args.Files.empty())
        return false;
    if (!args.Script.Range.empty() && args.Files.size() > 1) {
        std::fprintf(stderr, "kaleondat-cli convert: a range can only be given for one file\n");
        return false;
    }
    return true;
}

std::string AbsolutePath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

// The window's file dialog only ever returns existing files; a command line can name anything.
// A path that is not a readable regular file is reported here and left out, so that the rest of
// the batch is still converted (a directory would stop the model's walk through the list, and a
// pipe or a device could block the probe for ever). Returns the reason, "" when usable.
std::string UnusableSource(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::strerror(errno);
    if (S_ISDIR(st.st_mode))
        return std::strerror(EISDIR);
    if (!S_ISREG(st.st_mode))
        return "not a regular file";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    ::close(fd);
    return {};
}

std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

// The dialogs of the main window, answered from the command line.
class TCliUi : public IWorkbenchUi {
public:
    TCliUi(const TConvertArgs& args, IDurationSource* durations)
        : args_(args), catalog_(durations) {}

    std::optional<std::string> ChooseOneFile() override { return args_.Files.front(); }
    std::optional<std::vector<std::string>> ChooseManyFiles() override { return args_.Files; }
    bool ShowCatalog(const TCatalogRequest& request) override {
        std::string error;
        std::optional<TUserMessage> message;
        if (catalog_.Run(request, args_.Script, error, message))
            return true;
        if (!error.empty())
            std::fprintf(stderr, "kaleondat-cli convert: %s\n", error.c_str());
        if (message)
            ShowMessage(*message, TMessageIcon::miInformation);
        return false;
    }
    void ShowMessage(const TUserMessage& message, TMessageIcon) override {
        std::fprintf(stderr, "[%s] %s\n", message.Caption.c_str(), OneLine(message.Text).c_str());
    }
    bool Confirm(const TUserMessage&) override { return true; }
    void LogLine(const std::string& line) override { std::fprintf(stderr, "%s\n", line.c_str()); }
    void ClearLog() override {}
    void StartPreview(const std::string&) override {}
    void StopPreview() override {}

private:
    const TConvertArgs& args_;
    TScriptedCatalog catalog_;
};

// The command line never opens a file manager and never powers the machine off: it says what
// the window would have done.
class TCliPlatform : public IWorkbenchPlatform {
public:
    void OpenFolder(const std::string& folder) override {
        std::fprintf(stderr, "output folder: %s\n", folder.c_str());
    }
    void PowerOff() override { std::fprintf(stderr, "power-off requested (not performed)\n"); }
};

// Prints a row each time what it shows changes.
class TCliView : public IWorkbenchView {
public:
    explicit TCliView(const TWorkbenchModel& model) : model_(model) {}
    void RowChanged(int) override { PrintChanges(); }
    void ListChanged() override { PrintChanges(); }
    void ControlsChanged() override {}

private:
    void PrintChanges() {
        const std::vector<TJobRow>& rows = model_.Rows();
        printed_.resize(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const TJobRow& r = rows[i];
            if (r.Caption.empty())
                continue; // numbered once the add is complete
            const std::string line = "row " + r.Caption + " | " + r.SourceFile + " | " +
                                     r.TargetExt + " | " + r.CurrentTime + " | " +
                                     (r.Progress < 0 ? std::string() : std::to_string(r.Progress)) +
                                     " | " + r.Status;
            if (line == printed_[i])
                continue;
            printed_[i] = line;
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        }
    }

    const TWorkbenchModel& model_;
    std::vector<std::string> printed_;
};

} // namespace

int RunConvertVerb(int argc, char** argv) {
    TConvertArgs args;
    if (!ParseArgs(argc, argv, args)) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    for (std::string& file : args.Files)
        file = AbsolutePath(file);
    bool sourceLeftOut = false;
    std::vector<std::string> usable;
    for (const std::string& file : args.Files) {
        const std::string reason = UnusableSource(file);
        if (reason.empty()) {
            usable.push_back(file);
        } else {
            std::fprintf(stderr, "kaleondat-cli convert: %s: %s\n", file.c_str(), reason.c_str());
            sourceLeftOut = true;
        }
    }
    if (usable.empty())
        return 2;
    args.Files = std::move(usable);

    TSignalWatcher signals;
    TQueueDispatcher dispatcher;
    SetMainThreadDispatcher(&dispatcher);
    struct DispatcherGuard {
        ~DispatcherGuard() { SetMainThreadDispatcher(nullptr); }
    } dispatcherGuard;

    TFFLogger* logger = TFFLogger::DefaultLogger();
    logger->OnLog = [](const TFFBaseComponent*, uint32_t threadId, TLogLevel level,
                       const std::string& message) {
        std::fprintf(stderr, "#%u.%d: %s\n", threadId, static_cast<int>(level), message.c_str());
    };
    if (!FFLoader().LoadLibs(kEngineLibraries)) {
        std::fprintf(stderr, "%s\n", FFLoader().LastErrMsg().c_str());
        return 2;
    }

    TEngineDurationSource durations;
    // The script is checked once before anything is added, so that a wrong column or item is a
    // usage error rather than a file that is not added.
    {
        TScriptedCatalog check(&durations);
        TPendingOutputSettings pending;
        std::string error;
        std::optional<TUserMessage> message;
        const TCatalogRequest request{args.Files.front(), "/", args.Files.size() == 1, &pending};
        if (!check.Run(request, args.Script, error, message)) {
            if (!error.empty())
                std::fprintf(stderr, "kaleondat-cli convert: %s\n", error.c_str());
            if (message)
                std::fprintf(stderr, "[%s] %s\n", message->Caption.c_str(),
                             OneLine(message->Text).c_str());
            std::fprintf(stderr, "%s", kUsage);
            return 2;
        }
    }

    TCliUi ui(args, &durations);
    TCliPlatform platform;
    int exitCode = 1;
    {
        TWorkbenchModel model(ui, platform);
        TCliView view(model);
        model.SetView(&view);
        if (!args.OutputDir.empty()) {
            const std::string dir = AbsolutePath(args.OutputDir);
            std::error_code ec;
            std::filesystem::create_directories(dir, ec);
            model.SetOutputDir(dir, false);
        }
        TRunSettings& settings = model.RunSettings();
        settings.OverwriteMode = args.Overwrite ? 1 : 0;
        settings.ThreadCountItem = args.Jobs - 1;
        settings.CpuPriority = args.Priority;
        model.Engine().SetWorkerProcesses(!args.InProcess);

        if (args.Files.size() == 1)
            model.AddOneFile();
        else
            model.AddManyFiles();

        if (model.RowCount() > 0 && !signals.Signalled()) {
            model.StartClick();
            bool stopAsked = false;
            while (model.RunInProgress()) {
                dispatcher.WaitAndProcess(std::chrono::milliseconds(1000));
                if (signals.Signalled() && !stopAsked && model.RunInProgress()) {
                    stopAsked = true;
                    model.StopClick();
                }
            }
        }
        bool allDone = model.RowCount() > 0;
        for (const TJobRow& row : model.Rows())
            allDone = allDone && row.Status == status_words::kDone;
        exitCode = allDone && !sourceLeftOut ? 0 : 1;
        model.SetView(nullptr);
        // The model's end waits for the engine, still running what it hands over.
    }
    dispatcher.ProcessPending();
    return exitCode;
}
