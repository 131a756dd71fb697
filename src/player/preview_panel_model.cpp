/*
 * Implements the panel's behaviour over a player owned elsewhere. Previews open paused. The
 * buttons map to Resume, Pause, stop-and-reopen, and mute. The seek bar turns slider values into a
 * time within the last opened duration. Snapshot folder and type are read from and written to the
 * settings file at each use, not cached. OpenPaused installs the player's OnFileOpen callback,
 * which captures this; the destructor clears that callback before stopping the player.
 */
#include "preview_panel_model.h"

#include "settings_file.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace {
constexpr char kSnapshotStatus[] =
    "已经为您捕获视频快照，您可以点击“快照设置”按钮打开快照目录查看图片。";
}

TPreviewPanelModel::TPreviewPanelModel(TCustomPlayer& player, IVideoSurface* surface,
                                       std::string settingsFile)
    : player_(player), surface_(surface), ini_(std::move(settingsFile)) {}

TPreviewPanelModel::~TPreviewPanelModel() {
    player_.OnFileOpen = nullptr;
    player_.Stop(true);
}

bool TPreviewPanelModel::OpenPaused() {
    // Records the duration for SeekReleased and passes it on through OnOpened.
    player_.OnFileOpen = [this](TCustomPlayer*, int64_t duration, int, int, int&, int&) {
        playerDuration_ = duration;
        if (OnOpened)
            OnOpened(duration);
    };
    if (player_.Open(previewFile_, surface_, true))
        return true;
    // On failure the player's last error text goes to the log and false is returned.
    if (OnLog)
        OnLog(player_.LastErrMsg());
    return false;
}

void TPreviewPanelModel::StartPreview(const std::string& file) {
    // Only the opening is reported to the panel: position, state and hook stay off.
    player_.OnPosition = nullptr;
    player_.OnState = nullptr;
    player_.OnHook = nullptr;
    player_.Hook = false;
    // When the libraries cannot be loaded the preview is dropped without a log line, and
    // previewFile_ keeps the previous file.
    if (!player_.LibrariesLoaded() && !player_.LoadLibraries(""))
        return;
    if (player_.State() != psPause)
        player_.Pause();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Stored before opening so Rewind and TakeSnapshot use this file.
    previewFile_ = file;
    OpenPaused();
}

void TPreviewPanelModel::StopPreview() {
    player_.Stop(true);
}

void TPreviewPanelModel::Play() {
    player_.Resume();
}

void TPreviewPanelModel::Pause() {
    player_.Pause();
}

void TPreviewPanelModel::Rewind(bool rowSelected) {
    if (!rowSelected)
        return;
    // Stopping and reopening previewFile_ paused puts it back on its first picture.
    player_.Stop(true);
    OpenPaused();
}

bool TPreviewPanelModel::ToggleMute() {
    player_.SetMute(!player_.Mute());
    // Read back after setting, so the result is the player's own state.
    return player_.Mute();
}

void TPreviewPanelModel::SeekPressed() {
    seekState_ = "Down";
    player_.TogglePause();
}

void TPreviewPanelModel::SeekReleased(int position, int maximum) {
    seekState_ = "UP";
    player_.Pause();
    // E.g. duration 60,000,000 µs, position 100 of 400: target 15,000,000 µs; the int64 cast keeps
    // duration × position from overflowing int.
    const int64_t target =
        maximum > 0 ? playerDuration_ * static_cast<int64_t>(position) / maximum : 0;
    player_.Seek(0, false, target);
    player_.Resume();
}

std::string TPreviewPanelModel::SnapshotFolder() {
    return settings::LoadSnapshotDir(ini_);
}

TSnapshotType TPreviewPanelModel::LoadSnapshotType() {
    TSnapshotType type = TSnapshotType::Bmp;
    // The call's result is ignored; Bmp is returned whenever it leaves type unchanged.
    SnapshotTypeFromName(settings::LoadSnapshotType(ini_), type);
    return type;
}

void TPreviewPanelModel::SetSnapshotType(TSnapshotType type) {
    settings::WriteValue(ini_, "SnapShot", "Picture", SnapshotTypeName(type));
}

bool TPreviewPanelModel::SetSnapshotFolder(const std::string& folder) {
    std::error_code ec;
    // The error_code form keeps is_directory from throwing on an unreadable path.
    if (folder.empty() || !std::filesystem::is_directory(folder, ec))
        return false;
    return settings::WriteValue(ini_, "SnapShot", "Dir", folder);
}

std::string TPreviewPanelModel::TakeSnapshot() {
    // A copy: the player's bitmap is reused by its next snapshot.
    TBitmap picture;
    {
        TBitmap* shown = player_.Snapshot();
        // The player's bitmap is locked only for the copy; the file is written outside the lock.
        std::lock_guard lk(*shown);
        picture.SetSize(shown->Width(), shown->Height());
        if (shown->Width() > 0)
            std::copy(shown->Bits(),
                      shown->Bits() + static_cast<size_t>(shown->LineSize()) * shown->Height(),
                      picture.Bits());
    }
    const std::string folder = SnapshotFolder();
    const TSnapshotType type = LoadSnapshotType();
    // A zero width means nothing is on display: no file, no sound, no status.
    if (picture.Width() <= 0)
        return "";
    // The file name is derived from the preview file's base name and the type, inside the
    // configured folder.
    const std::string path = NextSnapshotPath(folder, SnapshotBaseName(previewFile_), type);
    std::string error;
    if (!WriteSnapshot(picture, path, type, &error)) {
        if (OnLog)
            OnLog(error);
        return "";
    }
    // The click plays only after a successful write.
    if (!ClickWav.empty())
        click_.Play(ClickWav);
    if (OnStatus)
        OnStatus(kSnapshotStatus);
    return path;
}
