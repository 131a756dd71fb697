/*
 * Test-side helpers for the probe tests. LogCapture replaces the default logger's OnLog handler
 * for its lifetime and records every line with its sender, level and text under a mutex. From then
 * keeps only one component's lines, so library output never counts. LoadLibraries asserts that the
 * engine libraries load, and the probe fixture calls it before each test.
 */
#pragma once

#include "ff_loader.h"
#include "ff_logger.h"

#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace probe_test {

struct LoggedLine {
    const TFFBaseComponent* sender;
    TLogLevel level;
    std::string text;
};

// Records what components send to the process's log router while it lives.
class LogCapture {
public:
    LogCapture() {
        TFFLogger* logger = TFFLogger::DefaultLogger();
        logger->TriggerEventInMainThread = false;
        logger->SetLogLevel(llDebug);
        // The handler captures this, so the capture must outlive any logging that reaches it; the
        // destructor sets OnLog to null to end that.
        logger->OnLog = [this](const TFFBaseComponent* sender, uint32_t, TLogLevel level,
                               const std::string& text) {
            std::lock_guard lk(mutex_);
            lines_.push_back({sender, level, text});
        };
    }
    ~LogCapture() { TFFLogger::DefaultLogger()->OnLog = nullptr; }

    // Returns a copy taken under the lock, so From can filter it without holding the mutex.
    std::vector<LoggedLine> Lines() const {
        std::lock_guard lk(mutex_);
        return lines_;
    }
    // Lines sent by `sender` only (the library's own lines are left out).
    std::vector<LoggedLine> From(const TFFBaseComponent* sender) const {
        std::vector<LoggedLine> mine;
        for (const LoggedLine& line : Lines())
            if (line.sender == sender)
                mine.push_back(line);
        return mine;
    }
    void Clear() {
        std::lock_guard lk(mutex_);
        lines_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<LoggedLine> lines_;
};

// A failed ASSERT here returns from this helper only, but gtest still marks the calling test as
// failed.
inline void LoadLibraries() {
    ASSERT_TRUE(FFLoader().LoadLibs(kEngineLibraries)) << FFLoader().LastErrMsg();
}

} // namespace probe_test
