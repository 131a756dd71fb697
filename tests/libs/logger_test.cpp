/*
 * Tests the logger that turns the media library's log callback and component log calls into whole
 * lines handed to an OnLog handler. Library messages arrive in pieces and are assembled per thread
 * until a line feed, with the object prefix only at the start of a line; levels are filtered and
 * mapped between the logger's scale and the library's numeric one; and the handler runs either on
 * the reporting thread or, through the main-thread dispatcher, on the main thread. LoggerTest
 * takes the single default logger, captures lines under a mutex, and restores delivery, handler
 * and level in TearDown because that logger outlives each test.
 */
#include "ff_logger.h"
#include "main_thread_dispatcher.h"
#include "queue_dispatcher.h"

extern "C" {
#include <libavutil/log.h>
}

#include <condition_variable>
#include <cstdarg>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace {

// One captured delivery: the sender, the thread id the handler was given, the level and the text.
struct Line {
    const TFFBaseComponent* sender;
    uint32_t threadId;
    TLogLevel level;
    std::string text;
};

// An object the library would log for: its first member points to its class description.
const char* FakeItemName(void*) {
    return "fake";
}
// item_name answers "fake", which is the name the prefix shows; the version is that of the
// libavutil headers the test is built with.
AVClass MakeFakeClass() {
    AVClass c{};
    c.class_name = "Fake";
    c.item_name = FakeItemName;
    c.version = LIBAVUTIL_VERSION_INT;
    return c;
}
// Each FakeLibraryObject's first member points at this class, so the callback can read the name
// through the object pointer, as it would for a real library object.
const AVClass kFakeClass = MakeFakeClass();
struct FakeLibraryObject {
    const AVClass* cls = &kFakeClass;
};

// Packs the variadic arguments into a va_list so a test can call the logger's callback the same
// way the library's av_log callback is called.
void LibraryLog(void* avcl, int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    FFLoggerLibraryCallback(avcl, level, format, args);
    va_end(args);
}

// Expected prefix: the item name and the object's address as 16 upper-case hex digits, so an
// object at 0x7ffd1234 gives "[fake @ 000000007FFD1234]".
std::string Prefix(const void* object) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "[fake @ %016llX]",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(object)));
    return buf;
}

// Runs functions one after another on a thread of its own, so a test can interleave the
// messages of two threads in a known order.
class Worker {
public:
    // The thread starts in the initializer list, so thread_ must stay the last member: m_, cv_, q_
    // and stop_ must already exist when Loop first runs.
    Worker() : thread_([this] { Loop(); }) {}
    // Running an empty function queues a no-op that sets stop_, and Run waits for it, so join
    // returns once the loop has drained.
    ~Worker() {
        Run({});
        thread_.join();
    }
    // Blocks until f has run on the worker thread, so the order of Run calls across several
    // workers fixes the order of their effects; an empty f becomes a no-op task that also sets
    // stop_.
    void Run(std::function<void()> f) {
        std::packaged_task<void()> task(f ? f : [] {});
        auto done = task.get_future();
        {
            std::lock_guard lk(m_);
            q_.push(std::move(task));
            stop_ = !f;
        }
        cv_.notify_one();
        done.wait();
    }

private:
    // Takes one task under the lock and runs it outside the lock; it returns after running a task
    // that was taken while stop_ was set and nothing else was queued.
    void Loop() {
        for (;;) {
            std::packaged_task<void()> task;
            bool last;
            {
                std::unique_lock lk(m_);
                // The predicate covers spurious wake-ups and a task queued before the loop started
                // waiting.
                cv_.wait(lk, [&] { return !q_.empty(); });
                task = std::move(q_.front());
                q_.pop();
                last = stop_ && q_.empty();
            }
            task();
            if (last)
                return;
        }
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::queue<std::packaged_task<void()>> q_;
    bool stop_ = false;
    std::thread thread_;
};

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        logger = TFFLogger::DefaultLogger();
        // Delivering on the reporting thread lets tests read lines straight after each call
        // without pumping a dispatcher.
        logger->TriggerEventInMainThread = false;
        logger->SetLogLevel(llDebug);
        // The handler may run on worker threads, so lines is appended to under the mutex.
        logger->OnLog = [this](const TFFBaseComponent* s, uint32_t tid, TLogLevel l,
                               const std::string& m) {
            std::lock_guard lk(mutex);
            lines.push_back({s, tid, l, m});
        };
    }
    void TearDown() override {
        logger->OnLog = nullptr;
        logger->TriggerEventInMainThread = true;
        logger->SetLogLevel(llInfo);
    }
    // Copies the texts under the lock; tests call it again after each log call because the vector
    // keeps growing.
    std::vector<std::string> Texts() {
        std::lock_guard lk(mutex);
        std::vector<std::string> t;
        for (auto& l : lines)
            t.push_back(l.text);
        return t;
    }
    TFFLogger* logger = nullptr;
    std::mutex mutex;
    std::vector<Line> lines;
};

} // namespace

// Constructing a second TFFLogger while the default one exists throws logic_error; reaching FAIL
// means it did not.
TEST_F(LoggerTest, OnlyOneInstanceMayExist) {
    try {
        TFFLogger second;
        FAIL() << "a second logger was created";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Allow creating only one instance of TFFLogger.");
    }
}

// A piece without a line feed is held for its thread and the next piece completes it, with the
// prefix taken from the start of the line only. "first\nsecond\n" gives two lines, the second
// without a prefix, and a null object gives no prefix at all.
TEST_F(LoggerTest, LineAssemblyAcrossCallsPutsThePrefixOnlyAtTheStart) {
    FakeLibraryObject obj;
    LibraryLog(&obj, AV_LOG_INFO, "abc");
    EXPECT_TRUE(Texts().empty()); // no line feed yet
    LibraryLog(&obj, AV_LOG_INFO, "%s\n", "def");
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0], Prefix(&obj) + "abcdef");
    EXPECT_EQ(lines[0].sender, logger);
    EXPECT_EQ(lines[0].level, llInfo);
    EXPECT_EQ(lines[0].threadId, CurrentThreadId());

    LibraryLog(&obj, AV_LOG_WARNING, "first\nsecond\n");
    ASSERT_EQ(Texts().size(), 3u);
    EXPECT_EQ(Texts()[1], Prefix(&obj) + "first");
    EXPECT_EQ(Texts()[2], "second");
    EXPECT_EQ(lines[2].level, llWarning);

    LibraryLog(nullptr, AV_LOG_ERROR, "no object %d\n", 7);
    EXPECT_EQ(Texts().back(), "no object 7");
}

// Each worker's partial line is kept apart: a1, b1, a2 with feed, b2 with feed yields "a1a2" then
// "b1b2" rather than one mixed line.
TEST_F(LoggerTest, ThreadsKeepTheirOwnPartialLines) {
    Worker a, b;
    a.Run([] { LibraryLog(nullptr, AV_LOG_INFO, "a1"); });
    b.Run([] { LibraryLog(nullptr, AV_LOG_INFO, "b1"); });
    a.Run([] { LibraryLog(nullptr, AV_LOG_INFO, "a2\n"); });
    b.Run([] { LibraryLog(nullptr, AV_LOG_INFO, "b2\n"); });
    EXPECT_EQ(Texts(), (std::vector<std::string>{"a1a2", "b1b2"}));
    EXPECT_NE(lines[0].threadId, lines[1].threadId);
}

// At llError the library threshold becomes 16, AV_LOG_ERROR, so a library warning is dropped while
// a library error passes. Under llQuiet even a library or component panic is dropped and only a
// message logged at llQuiet itself passes.
TEST_F(LoggerTest, LevelFilters) {
    const TFFBaseComponent component;
    logger->SetLogLevel(llError);
    EXPECT_EQ(CurrentLibraryLogLevel(), 16);
    LibraryLog(nullptr, AV_LOG_WARNING, "dropped warning\n");
    LibraryLog(nullptr, AV_LOG_ERROR, "library error\n");
    logger->DoComponentLog(&component, llInfo, "dropped info");
    logger->DoComponentLog(&component, llVerbose, "verbose passes");
    logger->DoComponentLogFmt(&component, llError, "error %d", 3);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"library error", "verbose passes", "error 3"}));
    EXPECT_EQ(lines[1].sender, &component);

    lines.clear();
    logger->SetLogLevel(llQuiet);
    LibraryLog(nullptr, AV_LOG_PANIC, "panic\n");
    logger->DoComponentLog(&component, llPanic, "component panic");
    logger->DoComponentLog(&component, llVerbose, "component verbose");
    logger->DoComponentLog(&component, llQuiet, "quiet passes");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"quiet passes"}));
}

// Names are matched without regard to case, and numbers are read on the library's scale and land
// on the level whose range contains them: 24 is warning, 33 is info, and values beyond either end
// become quiet or debug. The level is changed before each row so a row cannot pass by leaving the
// level unchanged; refused text throws and keeps llError.
TEST_F(LoggerTest, SetLogLevelByName) {
    struct Row {
        const char* text;
        TLogLevel level;
    };
    const Row rows[] = {{"Warning", llWarning}, {"24", llWarning}, {"33", llInfo},
                        {"-100", llQuiet},      {"100", llDebug},  {"QUIET", llQuiet},
                        {"7", llPanic},         {"8", llFatal},    {"debug", llDebug}};
    for (const Row& r : rows) {
        logger->SetLogLevel(r.level == llInfo ? llDebug : llInfo);
        logger->SetLogLevelByName(r.text);
        EXPECT_EQ(logger->LogLevel(), r.level) << r.text;
    }
    logger->SetLogLevel(llError);
    EXPECT_THROW(logger->SetLogLevelByName("loud"), std::invalid_argument);
    EXPECT_THROW(logger->SetLogLevelByName("12abc"), std::invalid_argument);
    EXPECT_EQ(logger->LogLevel(), llError);
}

// Each library value maps to the level at or below it: up to -8 is quiet, -7 to 7 panic, 8 to 15
// fatal, 40 to 47 verbose, and 48 or more debug.
TEST(LogLevelConversion, BothDirections) {
    EXPECT_EQ(LogLevelToLibrary(llQuiet), -8);
    EXPECT_EQ(LogLevelToLibrary(llDebug), 48);
    const std::pair<int, TLogLevel> rows[] = {
        {-9, llQuiet}, {-8, llQuiet},   {-7, llPanic},   {7, llPanic},  {8, llFatal},
        {15, llFatal}, {40, llVerbose}, {47, llVerbose}, {48, llDebug}, {1000, llDebug}};
    for (auto [library, level] : rows)
        EXPECT_EQ(LibraryToLogLevel(library), level) << library;
}

// With TriggerEventInMainThread off the handler runs on the worker itself; with it on, the main
// thread must keep pumping the dispatcher until the worker returns, otherwise the handed-over
// message would never be handled and the worker would not finish.
TEST_F(LoggerTest, DeliveryThreadFollowsTriggerEventInMainThread) {
    TQueueDispatcher dispatcher;
    SetMainThreadDispatcher(&dispatcher);
    const uint32_t mainId = CurrentThreadId();

    // Off: the handler runs on the reporting thread.
    uint32_t workerId = 0;
    std::thread([&] {
        workerId = CurrentThreadId();
        logger->DoComponentLog(nullptr, llError, "direct");
    }).join();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].threadId, workerId);

    // On: the handler runs on the main thread while the worker waits for it.
    std::thread::id handlerThread;
    logger->OnLog = [&](const TFFBaseComponent*, uint32_t, TLogLevel, const std::string& m) {
        handlerThread = std::this_thread::get_id();
        lines.push_back({nullptr, CurrentThreadId(), llError, m});
    };
    logger->TriggerEventInMainThread = true;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        logger->DoComponentLog(nullptr, llError, "handed over");
        returned = true;
    });
    // The 20 ms timeout lets the loop recheck returned when nothing is queued.
    while (!returned)
        dispatcher.WaitAndProcess(std::chrono::milliseconds(20));
    worker.join();
    EXPECT_EQ(handlerThread, std::this_thread::get_id());
    EXPECT_EQ(lines.back().text, "handed over");
    EXPECT_EQ(lines.back().threadId, mainId);
    // Cleared so later tests do not post to a dispatcher that goes out of scope here.
    SetMainThreadDispatcher(nullptr);
}
