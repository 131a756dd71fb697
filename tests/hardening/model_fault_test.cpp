// The main window's model meeting files that change under it: a source deleted between adding
// and starting, and (for a user the permissions apply to) a source that cannot be read.

#include "bad_media.h"
#include "engine_duration_source.h"
#include "fixtures.h"
#include "hardening_main.h"
#include "scripted_catalog.h"
#include "sweep_support.h"
#include "workbench_model.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;
using fixtures::Fixture;

namespace hardening {
namespace {

class TScriptUi : public IWorkbenchUi {
public:
    // durations_ is declared before catalog_, so it is already constructed when its address is
    // handed to the catalog here.
    TScriptUi() : catalog_(&durations_) {}

    std::optional<std::string> OneFile;
    TFormatScript Script;
    std::vector<TUserMessage> Messages;
    std::vector<std::string> Log; // every line, never cleared

    std::optional<std::string> ChooseOneFile() override { return OneFile; }
    std::optional<std::vector<std::string>> ChooseManyFiles() override { return std::nullopt; }
    // The scripted catalog answers the format dialog from Script; its error text and message are
    // dropped, and only whether it succeeded reaches the model.
    bool ShowCatalog(const TCatalogRequest& request) override {
        std::string error;
        std::optional<TUserMessage> message;
        return catalog_.Run(request, Script, error, message);
    }
    void ShowMessage(const TUserMessage& message, TMessageIcon) override {
        Messages.push_back(message);
    }
    // Every question the model asks is answered yes, so no run waits on a confirmation.
    bool Confirm(const TUserMessage&) override { return true; }
    void LogLine(const std::string& line) override { Log.push_back(line); }
    void ClearLog() override {}
    void StartPreview(const std::string&) override {}
    void StopPreview() override {}

    // Matches a whole log line exactly; a line that only contains `line` does not count.
    bool Logged(const std::string& line) const {
        return std::find(Log.begin(), Log.end(), line) != Log.end();
    }
    bool Shown(const std::string& text) const {
        for (const TUserMessage& m : Messages)
            if (m.Text == text)
                return true;
        return false;
    }

private:
    TEngineDurationSource durations_;
    TScriptedCatalog catalog_;
};

class TQuietPlatform : public IWorkbenchPlatform {
public:
    void OpenFolder(const std::string&) override {}
    // Any request to power off fails the test instead of reaching the machine.
    void PowerOff() override { ADD_FAILURE() << "a test asked to power the machine off"; }
};

class ModelFaultTest : public ::testing::Test {
protected:
    // s_ is built first, so HOME and the settings folder already point into the scratch folder
    // when the model is made; rows write into the scratch out/ folder.
    ModelFaultTest() : s_("model") {
        model_ = std::make_unique<TWorkbenchModel>(ui_, platform_);
        model_->SetOutputDir(s_.OutDir(), false);
        model_->RunSettings().CompletionAction = 0;
    }
    // Script is reset for every file so no answer from an earlier row carries over; 501 is the
    // same format number the command-line tests pass with --format.
    void Add(const std::string& file) {
        ui_.OneFile = file;
        ui_.Script = TFormatScript{};
        ui_.Script.Code = 501;
        model_->AddOneFile();
    }
    // The model's hand-overs are run here, on the test thread, in 20 ms slices; false means the
    // run was still going after 30 seconds.
    bool RunToEnd() {
        model_->StartClick();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (model_->RunInProgress()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            Dispatcher().WaitAndProcess(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Members are destroyed in reverse order, so model_ goes before the ui_ and platform_ it was
    // given.
    TScratch s_;
    TScriptUi ui_;
    TQuietPlatform platform_;
    std::unique_ptr<TWorkbenchModel> model_;
};

TEST_F(ModelFaultTest, ASourceDeletedBeforeTheStartIsNamedAndTheOthersAreConverted) {
    const std::string a = s_.CopyOf(fixtures::Path(Fixture::VcdPalDat), "a.DAT");
    const std::string gone = s_.CopyOf(fixtures::Path(Fixture::VcdPalDat), "gone.DAT");
    const std::string c = s_.CopyOf(fixtures::Path(Fixture::VcdPalDat), "c.DAT");
    for (const std::string& f : {a, gone, c})
        Add(f);
    ASSERT_EQ(model_->RowCount(), 3);
    // The file is removed only after it was added, so adding succeeds and the failure shows up
    // only when the run starts.
    fs::remove(gone);

    ASSERT_TRUE(RunToEnd()) << "the run did not end within 30 s";
    // When this fails, the log line before the last is printed to help find the real message.
    EXPECT_TRUE(ui_.Logged("***打开文件失败: " + gone + ": No such file or directory"))
        << (ui_.Log.size() > 1 ? ui_.Log[ui_.Log.size() - 2] : "");
    EXPECT_EQ(model_->Rows()[0].Status, "完成");
    EXPECT_EQ(model_->Rows()[1].Status, "准备") << "a row without a task is not reported done";
    EXPECT_EQ(model_->Rows()[2].Status, "完成");
    for (const char* name : {"a.avi", "c.avi"}) {
        const fixtures::MediaSummary m = fixtures::Summarize(s_.Out(name));
        ASSERT_TRUE(m.opened) << name << ": " << m.error;
        EXPECT_NEAR(m.durationSec, 3.0, 0.3);
    }
    EXPECT_FALSE(fs::exists(s_.Out("gone.avi")));
}

TEST_F(ModelFaultTest, AnUnreadableSourceIsRefusedWithItsName) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file; the command-line test covers this case by "
                        "running the program as an unprivileged user";
    const std::string secret = s_.CopyOf(fixtures::Path(Fixture::VcdPalDat), "secret.DAT");
    // The scratch folder's destructor gives the owner its permissions back, so this file can still
    // be removed.
    fs::permissions(secret, fs::perms::none);
    Add(secret);
    EXPECT_EQ(model_->RowCount(), 0);
    EXPECT_TRUE(ui_.Logged("***文件打开失败 " + secret + ": Permission denied"));
    EXPECT_TRUE(ui_.Shown("无法识别的音频或视频文件！" + secret));
}

} // namespace
} // namespace hardening
