/*
 * Holds the helpers shared by convert and plan. It parses the verb's options into TBatchArgs and
 * checks the named paths and the format script before anything is added. It answers the window's
 * dialogs and platform calls on standard error and applies the options to the model's run
 * settings. It also matches the model's rows against the named files. Messages and log lines go
 * above the live progress lines when a terminal shows them.
 */
#include "cli_batch.h"

#include "cli_progress.h"
#include "cli_usage.h"
#include "ff_logger.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only a whole base-10 number within [low, high] passes, and value is unchanged on failure: "3"
// with 1..10 gives 3, while "3x", "" and "11" fail. strtol skips leading spaces, and it clamps an
// overflow to LONG_MAX, which the bound then rejects.
bool ParseInt(const char* text, int low, int high, int& value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < low || v > high)
        return false;
    value = static_cast<int>(v);
    return true;
}

} // namespace

TParseResult ParseBatchArgs(int argc, char** argv, bool runOptions, TBatchArgs& args) {
    const std::string verb = argv[0];
    const std::string prefix = "kaleondat-cli " + verb + ": ";
    auto fail = [&](const std::string& text) {
        std::fprintf(stderr, "%s%s\n", prefix.c_str(), text.c_str());
        return TParseResult::prUsageError;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // value() advances i past the argument it consumes. At the end of argv it gives null, and
        // the option then reports its missing value.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (IsHelpArgument(argv[i]))
            return TParseResult::prHelp;
        if (a == "--format") {
            const char* v = value();
            if (!v || !ParseInt(v, 0, 100000, args.Script.Code))
                return fail("--format needs a format code");
            args.HaveFormat = true;
        } else if (a == "--pick") {
            const char* v = value();
            // A missing value becomes "", so it fails for lack of '='. Only the first '=' splits:
            // "a=b=c" picks item "b=c" of column "a".
            const std::string pick = v ? v : "";
            const size_t eq = pick.find('=');
            if (eq == std::string::npos)
                return fail("--pick needs COLUMN=ITEM");
            args.Script.Picks.emplace_back(pick.substr(0, eq), pick.substr(eq + 1));
        } else if (a == "--effect") {
            const char* v = value();
            if (!v)
                return fail("--effect needs a value");
            const std::optional<TVideoEffect> effect = VideoEffectByName(v);
            if (!effect)
                return fail(std::string("unknown effect '") + v + "'; valid: hflip, vflip, negate");
            args.Script.Effects.push_back(*effect);
        } else if (a == "--range") {
            const char* v = value();
            if (!v)
                return fail("--range needs a value");
            args.Script.Range = v;
        } else if (a == "--output-dir") {
            const char* v = value();
            if (!v)
                return fail("--output-dir needs a value");
            args.OutputDir = v;
        } else if (a == "--overwrite") {
            args.Overwrite = true;
        } else if (runOptions && a == "--jobs") {
            const char* v = value();
            if (!v || !ParseInt(v, 1, 10, args.Jobs))
                return fail("--jobs takes 1 to 10");
        } else if (runOptions && a == "--in-process") {
            args.InProcess = true;
        } else if (runOptions && a == "--queue") {
            const char* v = value();
            if (!v || !*v)
                return fail("--queue needs a file");
            args.QueueFile = v;
        } else if (runOptions && a == "--priority") {
            const char* v = value();
            if (!v || !ParseInt(v, 0, 3, args.Priority))
                return fail("--priority takes 0 to 3");
        } else if (a.rfind("--", 0) == 0) {
            return fail("unknown option " + a);
        } else {
            args.Files.push_back(a);
        }
    }
    // With a saved queue, its rows alone may be the list.
    if (!args.HaveFormat || (args.Files.empty() && args.QueueFile.empty()))
        return TParseResult::prUsageError;
    // A missing format or file list returns without a message of its own.
    if (!args.Script.Range.empty() && args.Files.size() > 1)
        return fail("a range can only be given for one file");
    return TParseResult::prOk;
}

// If the path cannot be made absolute, the text comes back unchanged. Otherwise dot parts are
// folded lexically without following links, so "a/../b" from /home/u gives "/home/u/b".
std::string AbsolutePath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

// The window's file dialog only ever returns existing files; a command line can name anything.
// A path that is not a readable regular file is reported and left out, so that the rest of the
// batch is still converted (a directory would stop the model's walk through the list, and a pipe
// or a device could block the probe for ever).
std::string UnusableSource(const std::string& path) {
    // stat follows symbolic links, so a link to a regular file is accepted.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::strerror(errno);
    if (S_ISDIR(st.st_mode))
        return std::strerror(EISDIR);
    if (!S_ISREG(st.st_mode))
        return "not a regular file";
    // This open only tests read access, and the descriptor is closed at once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    ::close(fd);
    return {};
}

// Every CR and LF becomes one space each, so "a\r\nb" gives "a  b".
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

void LogToStandardError() {
    TFFLogger::DefaultLogger()->OnLog = [](const TFFBaseComponent*, uint32_t threadId,
                                           TLogLevel level, const std::string& message) {
        // The level is printed as a number, e.g. "#12.3: text".
        const std::string line =
            "#" + std::to_string(threadId) + "." + std::to_string(level) + ": " + message;
        // On a terminal with live lines the log goes above them.
        if (TLiveProgress* live = TLiveProgress::Current())
            live->Above(stderr, line);
        else
            std::fprintf(stderr, "%s\n", line.c_str());
    };
}

bool CheckFormatScript(const std::string& verb, const TBatchArgs& args,
                       IDurationSource* durations) {
    // The catalog runs on a throwaway object with a pending-settings sink that is then dropped, so
    // a bad column or item fails before the model exists.
    TScriptedCatalog check(durations);
    TPendingOutputSettings pending;
    std::string error;
    std::optional<TUserMessage> message;
    // A convert of a saved queue alone names no file.
    const std::string first = args.Files.empty() ? std::string() : args.Files.front();
    const TCatalogRequest request{first, "/", args.Files.size() == 1, &pending};
    if (check.Run(request, args.Script, error, message))
        return true;
    if (!error.empty())
        std::fprintf(stderr, "kaleondat-cli %s: %s\n", verb.c_str(), error.c_str());
    if (message)
        std::fprintf(stderr, "[%s] %s\n", message->Caption.c_str(), OneLine(message->Text).c_str());
    return false;
}

bool TCliUi::ShowCatalog(const TCatalogRequest& request) {
    std::string error;
    std::optional<TUserMessage> message;
    // A user message goes through ShowMessage, so on a terminal it lands above the live lines.
    if (catalog_.Run(request, args_.Script, error, message))
        return true;
    if (!error.empty())
        std::fprintf(stderr, "kaleondat-cli %s: %s\n", verb_.c_str(), error.c_str());
    if (message)
        ShowMessage(*message, TMessageIcon::miInformation);
    return false;
}

void TCliUi::ShowMessage(const TUserMessage& message, TMessageIcon) {
    LogLine("[" + message.Caption + "] " + OneLine(message.Text));
}

void TCliUi::LogLine(const std::string& line) {
    if (TLiveProgress* live = TLiveProgress::Current())
        live->Above(stderr, line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

void TCliPlatform::OpenFolder(const std::string& folder) {
    std::fprintf(stderr, "output folder: %s\n", folder.c_str());
}

void TCliPlatform::PowerOff() {
    std::fprintf(stderr, "power-off requested (not performed)\n");
}

void ApplyBatchSettings(TWorkbenchModel& model, const TBatchArgs& args) {
    if (!args.OutputDir.empty()) {
        const std::string dir = AbsolutePath(args.OutputDir);
        std::error_code ec;
        // An error from create_directories is swallowed through ec; the folder is set on the model
        // either way.
        std::filesystem::create_directories(dir, ec);
        model.SetOutputDir(dir, false);
    }
    TRunSettings& settings = model.RunSettings();
    settings.OverwriteMode = args.Overwrite ? 1 : 0;
    // --jobs runs from 1 to 10 and the combo item counts from zero, so --jobs 4 selects item 3.
    settings.ThreadCountItem = args.Jobs - 1;
    settings.CpuPriority = args.Priority;
}

void AddList(TWorkbenchModel& model, TCliUi& ui, const std::vector<std::string>& files,
             bool singleFile) {
    // The files must be set before the add, because the model takes its list from the ui's
    // dialogs.
    ui.SetFiles(files);
    if (singleFile)
        model.AddOneFile();
    else
        model.AddManyFiles();
}

std::vector<std::string> FilesLeftOut(const std::vector<std::string>& named,
                                      const std::vector<TJobRow>& rows) {
    // Each source file is counted over the rows, and each named file then spends one count.
    // Example: named a, a, b with rows a and b leaves out [a].
    std::map<std::string, int> listed;
    for (const TJobRow& row : rows)
        ++listed[row.SourceFile];
    std::vector<std::string> leftOut;
    for (const std::string& file : named) {
        int& count = listed[file];
        if (count > 0)
            --count;
        else
            leftOut.push_back(file);
    }
    return leftOut;
}
