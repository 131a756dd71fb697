#include "ff_logger.h"

#include "main_thread_dispatcher.h"
#include "str_format.h"

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <stdexcept>
#include <sys/syscall.h>
#include <unistd.h>
#include <unordered_map>

namespace {

// Texts longer than this are cut: a runaway format must not grow a log line without bound.
constexpr size_t kMaxLibraryMessageBytes = 2048;

std::atomic<int> g_libraryLevel{32};
std::mutex g_instanceMutex; // guards g_instance and construction/destruction
TFFLogger* g_instance = nullptr;

// Partial library lines per thread. The mutex also serialises delivery, so that one line is
// handed over at a time and handlers never run concurrently.
struct PendingLines {
    std::mutex mutex;
    std::unordered_map<uint32_t, std::string> text;
};
PendingLines& Pending() {
    static PendingLines p;
    return p;
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

} // namespace

uint32_t CurrentThreadId() {
    return static_cast<uint32_t>(::syscall(SYS_gettid));
}

int CurrentLibraryLogLevel() {
    return g_libraryLevel.load();
}

TFFLogger::TFFLogger(TFFBaseComponent* owner) : TFFBaseComponent(owner) {
    std::lock_guard lk(g_instanceMutex);
    if (g_instance != nullptr)
        throw std::logic_error("Allow creating only one instance of TFFLogger.");
    logLevel_ = LibraryToLogLevel(g_libraryLevel.load());
    g_instance = this;
}

TFFLogger::~TFFLogger() {
    std::lock_guard lk(g_instanceMutex);
    if (g_instance == this)
        g_instance = nullptr;
}

TFFLogger* TFFLogger::Instance() {
    std::lock_guard lk(g_instanceMutex);
    return g_instance;
}

TFFLogger* TFFLogger::DefaultLogger() {
    {
        std::lock_guard lk(g_instanceMutex);
        if (g_instance != nullptr)
            return g_instance;
    }
    // Lives until the process ends, like a logger created before any window owns one.
    static TFFLogger* created = new TFFLogger(nullptr);
    return created;
}

TLogLevel TFFLogger::LogLevel() const {
    return logLevel_;
}

void TFFLogger::SetLogLevel(TLogLevel level) {
    if (level == logLevel_)
        return;
    logLevel_ = level;
    ApplyLogLevel();
}

void TFFLogger::SetLogLevelByName(const std::string& text) {
    static const char* const names[] = {"quiet",   "panic", "fatal",   "error",
                                        "warning", "info",  "verbose", "debug"};
    const std::string lower = Lower(text);
    for (int i = 0; i <= llDebug; ++i) {
        if (lower == names[i]) {
            SetLogLevel(static_cast<TLogLevel>(i));
            return;
        }
    }
    // A number is a library level; std::stoi accepts leading blanks and stops at the first
    // non-digit, so check the whole text for the strict reading of a number.
    size_t used = 0;
    int value = 0;
    try {
        value = std::stoi(text, &used);
    } catch (const std::exception&) {
        throw std::invalid_argument("'" + text + "' is not a valid integer value");
    }
    if (used != text.size())
        throw std::invalid_argument("'" + text + "' is not a valid integer value");
    SetLogLevel(LibraryToLogLevel(value));
}

void TFFLogger::InstallLogCallback() {
    av_log_set_callback(FFLoggerLibraryCallback);
    ApplyLogLevel();
}

void TFFLogger::ApplyLogLevel() {
    const int level = LogLevelToLibrary(logLevel_);
    g_libraryLevel.store(level);
    av_log_set_level(level);
}

void TFFLogger::DoComponentLog(const TFFBaseComponent* sender, TLogLevel level,
                               const std::string& text) {
    if (OnLog && ComponentLevelPasses(level))
        Deliver(sender, CurrentThreadId(), level, text);
}

void TFFLogger::DoComponentLogFmt(const TFFBaseComponent* sender, TLogLevel level,
                                  const char* format, ...) {
    if (!OnLog || !ComponentLevelPasses(level))
        return;
    va_list args;
    va_start(args, format);
    std::string text = StrFormatV(format, args);
    va_end(args);
    Deliver(sender, CurrentThreadId(), level, text);
}

void TFFLogger::DoLibraryLog(uint32_t threadId, int libraryLevel, const std::string& line) {
    if (!OnLog)
        return;
    Deliver(this, threadId, LibraryToLogLevel(libraryLevel), line);
}

void TFFLogger::Deliver(const TFFBaseComponent* sender, uint32_t threadId, TLogLevel level,
                        const std::string& message) {
    // Copies of the handler and the arguments cross to the main thread; the reporting thread
    // waits, so the references stay valid for the call.
    const TLogEvent handler = OnLog;
    if (!handler)
        return;
    auto call = [&] {
        try {
            handler(sender, threadId, level, message);
        } catch (...) {
            // A handler's failure must not end the reporting thread's work.
        }
    };
    IMainThreadDispatcher* dispatcher = MainThreadDispatcher();
    if (TriggerEventInMainThread && dispatcher != nullptr && !dispatcher->IsMainThread()) {
        dispatcher->RunSync(call); // the main thread runs handlers one at a time
        return;
    }
    static std::recursive_mutex directDelivery; // one handler call at a time on any thread
    std::lock_guard lk(directDelivery);
    call();
}

bool TFFLogger::ComponentLevelPasses(TLogLevel level) const {
    return level <= logLevel_ || (level == llVerbose && logLevel_ != llQuiet);
}

void FFLoggerLibraryCallback(void* avcl, int level, const char* format, va_list args) {
    if (level > g_libraryLevel.load())
        return;
    TFFLogger* logger = TFFLogger::Instance();
    if (logger == nullptr)
        return;

    std::string prefix;
    if (avcl != nullptr) {
        const AVClass* cls = *static_cast<const AVClass* const*>(avcl);
        if (cls != nullptr && cls->item_name != nullptr)
            prefix = StrFormat("[%s @ %016llX]", cls->item_name(avcl),
                               static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(avcl)));
    }
    std::string message = StrFormatV(format, args);
    if (message.size() > kMaxLibraryMessageBytes)
        message.resize(kMaxLibraryMessageBytes);

    const uint32_t tid = CurrentThreadId();
    std::vector<std::string> lines;
    {
        PendingLines& p = Pending();
        std::lock_guard lk(p.mutex);
        std::string& text = p.text[tid];
        if (text.empty())
            text = prefix + message;
        else
            text += message;
        size_t lf;
        while ((lf = text.find('\n')) != std::string::npos) {
            lines.push_back(text.substr(0, lf));
            text.erase(0, lf + 1);
        }
    }
    for (const std::string& line : lines)
        logger->DoLibraryLog(tid, level, line);
}

void LogComponent(const TFFBaseComponent* sender, TLogLevel level, const std::string& text) {
    if (TFFLogger* logger = TFFLogger::Instance())
        logger->DoComponentLog(sender, level, text);
}

void LogComponentFmt(const TFFBaseComponent* sender, TLogLevel level, const char* format, ...) {
    TFFLogger* logger = TFFLogger::Instance();
    if (logger == nullptr || !logger->OnLog || !logger->ComponentLevelPasses(level))
        return;
    va_list args;
    va_start(args, format);
    std::string text = StrFormatV(format, args);
    va_end(args);
    logger->DoComponentLog(sender, level, text);
}
