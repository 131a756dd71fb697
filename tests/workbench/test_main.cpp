// The workbench tests run with the codec libraries loaded and a queue dispatcher as the
// main-thread dispatcher (the test thread pumps it while it waits).

#include "workbench_test_support.h"

#include "engine_runtime_main.h"

#include <gtest/gtest.h>

#include <random>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// Dispatcher() dereferences this without a check, so it must be set before any test calls it.
TQueueDispatcher* gDispatcher = nullptr;
} // namespace

TQueueDispatcher& Dispatcher() {
    return *gDispatcher;
}

void WorkbenchTest::SetUp() {
    // The process id plus a random number keep the folders of concurrent runs and of tests within
    // one run apart. home, out and src are made up front, while config is not created here.
    std::random_device rd;
    root_ = fs::temp_directory_path() /
            ("kd_wb_" + std::to_string(::getpid()) + "_" + std::to_string(rd()));
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "out");
    fs::create_directories(root_ / "src");
    // Same environment as the settings tests, so each model reads and writes its ini under this
    // root.
    setenv("HOME", (root_ / "home").c_str(), 1);
    setenv("KALEONDAT_CONFIG_DIR", (root_ / "config").c_str(), 1);
}

void WorkbenchTest::TearDown() {
    std::error_code ec;
    fs::remove_all(root_, ec);
}

// Places a fixture under src with the name the test wants. A hard link avoids copying, and if
// linking fails the file is copied, replacing any earlier one.
std::string WorkbenchTest::Source(fixtures::Fixture which, const std::string& name) const {
    const fs::path from = fixtures::Path(which);
    const fs::path to = root_ / "src" / name;
    std::error_code ec;
    fs::create_hard_link(from, to, ec);
    if (ec)
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    return to.string();
}

std::unique_ptr<TWorkbenchModel> WorkbenchTest::MakeModel() {
    auto model = std::make_unique<TWorkbenchModel>(ui_, platform_);
    // Models start with the test's out folder, and tests that check completion actions set their
    // own value over this 0.
    model->SetOutputDir(OutDir(), false);
    model->RunSettings().CompletionAction = 0;
    return model;
}

void WorkbenchTest::AddOne(TWorkbenchModel& model, const std::string& file, int code,
                           std::vector<std::pair<std::string, std::string>> picks) {
    ui_.OneFile = file;
    // The script is reset on each call so a code, picks or a range from an earlier add do not
    // carry over.
    ui_.Script = TFormatScript{};
    ui_.Script.Code = code;
    ui_.Script.Picks = std::move(picks);
    model.AddOneFile();
}

bool WorkbenchTest::RunToEnd(TWorkbenchModel& model, std::chrono::milliseconds timeout) {
    model.StartClick();
    // Returns false when the timeout passes with the run still going; the dispatcher is pumped
    // while waiting.
    return PumpUntil([&] { return !model.RunInProgress(); }, timeout);
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    TFFLogger logger;
    // The exit code comes from RunTestsWithEngineRuntime, which is given the logger at error level
    // and gDispatcher.
    return testsupport::RunTestsWithEngineRuntime(logger, llError, gDispatcher);
}
