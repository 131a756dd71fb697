#pragma once

// Helpers of the input, output, mapping, set-up and target tests: options by name, a log the
// tests can search, and short reads of written files.

#include "ff_logger.h"
#include "job_test_support.h"
#include "option_dispatcher.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Every line sent to the log router while a test runs, delivered on the reporting thread.
class LogLines {
public:
    static LogLines& Get() {
        static LogLines lines;
        return lines;
    }
    void Clear() {
        std::lock_guard lk(mutex_);
        lines_.clear();
    }
    bool Has(const std::string& text) const {
        std::lock_guard lk(mutex_);
        return std::any_of(lines_.begin(), lines_.end(),
                           [&](const std::string& l) { return l == text; });
    }
    bool HasPart(const std::string& text) const {
        std::lock_guard lk(mutex_);
        return std::any_of(lines_.begin(), lines_.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    std::vector<std::string> All() const {
        std::lock_guard lk(mutex_);
        return lines_;
    }

private:
    LogLines() {
        TFFLogger* logger = TFFLogger::Instance();
        if (logger == nullptr) {
            owned_ = std::make_unique<TFFLogger>();
            logger = owned_.get();
        }
        logger->TriggerEventInMainThread = false;
        logger->SetLogLevel(llInfo);
        logger->OnLog = [this](const TFFBaseComponent*, uint32_t, TLogLevel,
                               const std::string& message) {
            std::lock_guard lk(mutex_);
            lines_.push_back(message);
        };
    }
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::unique_ptr<TFFLogger> owned_;
};

class SetupTest : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        LogLines::Get().Clear();
        job_.Reset();
    }

    void Opt(const std::string& name, const std::string& value) {
        SetOption(job_.Pending, job_, name, value);
    }
    // The message an option raises, "" when it raises none.
    std::string OptError(const std::string& name, const std::string& value) {
        try {
            Opt(name, value);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
    void OpenIn(fixtures::Fixture which) {
        ASSERT_TRUE(job_.OpenInputFile(fixtures::Path(which))) << job_.LastError();
    }
    // Runs in the caller's thread; the message that ended the run, "" after a normal end.
    std::string Run() {
        job_.Start(false);
        return job_.ExceptionRaised() ? job_.ExceptionMessage() : std::string();
    }

    TCustomFFmpeg job_{20};
};

// Distance in packets between the first two key frames of the first video stream (the GOP size
// for a closed-GOP MPEG stream); 0 when there are not two.
int FirstGopLength(const std::string& path);
// The file's container meta-data value of `key`, "" when absent.
std::string FileTag(const std::string& path, const std::string& key);

// Copies `source` into a Matroska file with chapters starting at the given seconds (each ends
// where the next starts, the last at `endSec`), titled as given. False when it cannot be made.
bool MakeChapteredCopy(const std::string& source, const std::string& target,
                       const std::vector<std::pair<double, std::string>>& starts, double endSec);
struct TChapterSummary {
    std::string title;
    double startSec = 0, endSec = 0;
};
std::vector<TChapterSummary> Chapters(const std::string& path);
