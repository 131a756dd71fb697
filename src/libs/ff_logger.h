#pragma once

#include "base_component.h"
#include "log_level.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

// Handler of OnLog: sender, reporting thread id, level, message (one line, no line feed).
using TLogEvent = std::function<void(const TFFBaseComponent* sender, uint32_t threadId,
                                     TLogLevel level, const std::string& message)>;

// The one log router of the process. Library lines are cut per thread into whole lines, filtered
// by one process-wide level, and delivered through OnLog (by default on the main thread).
class TFFLogger : public TFFBaseComponent {
public:
    // Only one logger may exist; a second construction throws std::logic_error with
    // "Allow creating only one instance of TFFLogger.".
    explicit TFFLogger(TFFBaseComponent* owner = nullptr);
    ~TFFLogger() override;

    bool TriggerEventInMainThread = true;
    TLogEvent OnLog;

    TLogLevel LogLevel() const;
    void SetLogLevel(TLogLevel level);
    // Names "quiet".."debug" (any case) or a library level number; anything else throws
    // std::invalid_argument and leaves the level unchanged.
    void SetLogLevelByName(const std::string& text);

    // Installs the library callback (av_log_set_callback) and applies the level.
    void InstallLogCallback();
    // Hands the level to the library (av_log_set_level).
    void ApplyLogLevel();

    void DoComponentLog(const TFFBaseComponent* sender, TLogLevel level, const std::string& text);
    void DoComponentLogFmt(const TFFBaseComponent* sender, TLogLevel level, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    void DoLibraryLog(uint32_t threadId, int libraryLevel, const std::string& line);

    // True when a component message of `level` passes the filter (verbose passes unless quiet).
    bool ComponentLevelPasses(TLogLevel level) const;

    // The existing instance, or a new one without owner when none exists.
    static TFFLogger* DefaultLogger();
    // The existing instance or nullptr; never creates one.
    static TFFLogger* Instance();

private:
    void Deliver(const TFFBaseComponent* sender, uint32_t threadId, TLogLevel level,
                 const std::string& message);
    std::atomic<TLogLevel> logLevel_;
};

// The callback installed into libavutil. Exposed so that tests can feed it lines directly.
void FFLoggerLibraryCallback(void* avcl, int level, const char* format, va_list args);

// The current library level (what the callback filters on); 32 at start.
int CurrentLibraryLogLevel();

// Id of the calling thread as the log reports it (the kernel's thread id).
uint32_t CurrentThreadId();

// Convenience for the lower layers: logs through the existing logger, if any.
void LogComponent(const TFFBaseComponent* sender, TLogLevel level, const std::string& text);
void LogComponentFmt(const TFFBaseComponent* sender, TLogLevel level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
