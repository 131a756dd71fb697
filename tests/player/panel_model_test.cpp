// The preview panel's model: snapshots of each type decode back to the picture on display, are
// named base_N, and go where the settings file says; the settings edge cases; the buttons.

#include "fixtures.h"
#include "ini_file.h"
#include "offscreen_surface.h"
#include "player_test_support.h"
#include "preview_panel_model.h"
#include "settings_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <filesystem>
#include <fstream>

using namespace playertest;
using fixtures::Fixture;
namespace fs = std::filesystem;

namespace {

class PanelModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseDummyAudio();
        root_ = fs::temp_directory_path() / ("kd_panel_model_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "home");
        fs::create_directories(root_ / "config");
        setenv("HOME", (root_ / "home").c_str(), 1);
        setenv("KALEONDAT_CONFIG_DIR", (root_ / "config").c_str(), 1);
        ini_ = (root_ / "config" / "system.ini").string();
        player_ = std::make_unique<TVIVeziza>();
        player_->TriggerEventInMainThread = false;
        model_ = std::make_unique<TPreviewPanelModel>(*player_, &surface_, ini_);
        model_->OnStatus = [this](const std::string& s) { status_ = s; };
    }
    void TearDown() override {
        model_.reset();
        player_.reset();
        fs::remove_all(root_);
    }
    void OpenTrip() {
        // A source named like the user's: the base of the snapshot names.
        const fs::path trip = root_ / "trip.mpg";
        fs::copy_file(fixtures::Path(Fixture::VcdPalDat), trip,
                      fs::copy_options::overwrite_existing);
        model_->StartPreview(trip.string());
        ASSERT_TRUE(WaitUntil([&] { return player_->State() == psPause; }, 5));
        ASSERT_TRUE(WaitUntil([&] { return player_->Snapshot()->Width() > 0; }, 5));
    }
    std::string Read(const char* key) {
        return TIniFile(ini_).ReadString("SnapShot", key, "Error");
    }

    fs::path root_;
    std::string ini_;
    TOffscreenSurface surface_{352, 288};
    std::unique_ptr<TVIVeziza> player_;
    std::unique_ptr<TPreviewPanelModel> model_;
    std::string status_;
};

TEST_F(PanelModelTest, WithoutSettingsTheFirstSnapshotMakesTheDefaultsAndABmp) {
    OpenTrip();
    EXPECT_NEAR(static_cast<double>(model_->PlayerDuration()), 3.0e6, 0.1e6);
    const std::string path = model_->TakeSnapshot();
    const fs::path folder = root_ / "home" / "Video_Directory" / "快照";
    EXPECT_EQ(path, (folder / "trip_1.bmp").string());
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(Read("Dir"), folder.string());
    EXPECT_EQ(Read("Picture"), "BMP");
    EXPECT_EQ(status_, "已经为您捕获视频快照，您可以点击“快照设置”按钮打开快照目录查看图片。");
    EXPECT_EQ(model_->Click().Played(), 0) << "no sound was given to this model";
}

TEST_F(PanelModelTest, EachTypeDecodesBackToThePictureOnDisplayAndCountsUp) {
    OpenTrip();
    const fs::path folder = root_ / "shots";
    fs::create_directories(folder);
    ASSERT_TRUE(model_->SetSnapshotFolder(folder.string()));
    // The first picture may still be replacing the black one the surface started with: the
    // picture compared is the one that stays.
    TBitmap displayed;
    ASSERT_TRUE(WaitUntil(
        [&] {
            TBitmap now;
            CopyBitmap(*player_->Snapshot(), now);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            CopyBitmap(*player_->Snapshot(), displayed);
            return now.Width() == displayed.Width() && now.Height() == displayed.Height() &&
                   std::equal(now.Bits(), now.Bits() + now.LineSize() * now.Height(),
                              displayed.Bits());
        },
        5));
    struct Case {
        TSnapshotType type;
        const char* name;
        double minPsnr;
    } cases[] = {
        {TSnapshotType::Bmp, "BMP", INFINITY},
        {TSnapshotType::Png, "PNG", INFINITY},
        {TSnapshotType::Jpg, "JPG", 40.0},
        // 256 colours: the test picture's gradients cost the palette some precision.
        {TSnapshotType::Gif, "GIF", 25.0},
    };
    for (const Case& c : cases) {
        model_->SetSnapshotType(c.type);
        EXPECT_EQ(Read("Picture"), c.name);
        const std::string first = model_->TakeSnapshot();
        const std::string second = model_->TakeSnapshot();
        const std::string ext = SnapshotExtension(c.type);
        EXPECT_EQ(first, (folder / ("trip_1" + ext)).string());
        EXPECT_EQ(second, (folder / ("trip_2" + ext)).string());
        TBitmap back;
        DecodePicture(first, back);
        ASSERT_EQ(back.Width(), displayed.Width()) << c.name;
        ASSERT_EQ(back.Height(), displayed.Height()) << c.name;
        EXPECT_GE(Psnr(back, displayed), c.minPsnr) << c.name;
    }
}

TEST_F(PanelModelTest, SettingsEdgeCases) {
    // A type other than the four becomes BMP at the next reading.
    TIniFile(ini_).WriteString("SnapShot", "Picture", "TIFF");
    EXPECT_EQ(model_->LoadSnapshotType(), TSnapshotType::Bmp);
    EXPECT_EQ(Read("Picture"), "BMP");
    // A stored folder that does not exist is created.
    const fs::path stored = root_ / "new" / "deeper";
    TIniFile(ini_).WriteString("SnapShot", "Dir", stored.string());
    EXPECT_EQ(model_->SnapshotFolder(), stored.string());
    EXPECT_TRUE(fs::is_directory(stored));
    // "设置快照目录" stores only a folder that exists.
    EXPECT_FALSE(model_->SetSnapshotFolder((root_ / "missing").string()));
    EXPECT_EQ(Read("Dir"), stored.string());
    // With nothing on display nothing is saved or shown, but the settings are still read.
    TIniFile(ini_).WriteString("SnapShot", "Picture", "");
    EXPECT_EQ(model_->TakeSnapshot(), "");
    EXPECT_TRUE(status_.empty());
    EXPECT_EQ(Read("Picture"), "BMP");
    EXPECT_TRUE(fs::is_empty(stored));
}

TEST_F(PanelModelTest, ButtonsSeekBarAndRewind) {
    const std::string file = fixtures::Path(Fixture::Long30sDat);
    model_->StartPreview(file);
    ASSERT_TRUE(WaitUntil([&] { return player_->State() == psPause; }, 5));
    EXPECT_EQ(model_->PreviewFile(), file);
    // The seek bar released at its middle plays from the middle of the file.
    model_->SeekPressed();
    EXPECT_EQ(model_->SeekState(), "Down");
    model_->SeekReleased(150, 300);
    EXPECT_EQ(model_->SeekState(), "UP");
    EXPECT_EQ(player_->State(), psResume);
    ASSERT_TRUE(WaitUntil([&] { return player_->CurrentPosition() > 14000000; }, 5));
    EXPECT_LT(player_->CurrentPosition(), 17500000);
    EXPECT_TRUE(model_->ToggleMute());
    EXPECT_TRUE(player_->Mute());
    EXPECT_FALSE(model_->ToggleMute());
    // "停止" with no row selected does nothing; with one it goes back to the start, paused.
    model_->Rewind(false);
    EXPECT_GT(player_->CurrentPosition(), 14000000);
    model_->Rewind(true);
    ASSERT_TRUE(WaitUntil([&] { return player_->State() == psPause; }, 5));
    int64_t pts = 0;
    ASSERT_TRUE(WaitUntil([&] { return player_->Snapshot(pts)->Width() > 0; }, 5));
    EXPECT_LT(pts, 200000);
    model_->StopPreview();
    EXPECT_FALSE(player_->Playing());
    EXPECT_EQ(player_->Snapshot()->Width(), 0);
}

TEST_F(PanelModelTest, AFileThatCannotBeOpenedGoesToTheLog) {
    std::string logged;
    model_->OnLog = [&](const std::string& s) { logged = s; };
    model_->StartPreview(fixtures::Path(Fixture::EmptyDat));
    EXPECT_NE(logged.find("empty.DAT"), std::string::npos);
    EXPECT_FALSE(player_->Playing());
}

} // namespace
