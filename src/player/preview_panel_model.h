#pragma once

// What the main window's preview panel does, without the widgets: opening the selected source
// paused, the play / pause / rewind / mute buttons, the seek bar, and the snapshot with its
// folder and picture type in the settings file. The panel is a thin view over it; the tests drive
// it directly.

#include "click_sound.h"
#include "ini_file.h"
#include "player.h"
#include "snapshot_writer.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TPreviewPanelModel {
public:
    // `settingsFile` is the settings file (system.ini); `surface` the panel's picture.
    TPreviewPanelModel(TCustomPlayer& player, IVideoSurface* surface, std::string settingsFile);
    ~TPreviewPanelModel();

    // Where a failure goes (the log pane) and where the status text goes (the status bar).
    std::function<void(const std::string&)> OnLog;
    std::function<void(const std::string&)> OnStatus;
    // Called after a file opened: its duration (µs, -1 unknown).
    std::function<void(int64_t durationUs)> OnOpened;
    // The camera click (WAV bytes); empty: no sound.
    std::vector<uint8_t> ClickWav;

    // Opens `file` paused on its first picture (the row selected or added).
    void StartPreview(const std::string& file);
    // Closes the player; the panel turns black.
    void StopPreview();
    void Play();  // "播放"
    void Pause(); // "暂停"
    // "停止": back to the start, paused; nothing when no row is selected.
    void Rewind(bool rowSelected);
    // "声音/静音": true when now muted.
    bool ToggleMute();
    bool Muted() const { return player_.Mute(); }

    // The seek bar: pressed, then released at `position` of `maximum`.
    void SeekPressed();
    void SeekReleased(int position, int maximum);
    const std::string& SeekState() const { return seekState_; }

    // "捕捉快照": saves the picture on display; the path written, or "" when nothing was on
    // display (then nothing is saved, played or shown).
    std::string TakeSnapshot();
    // The snapshot folder (created, and the default stored, when needed) and type.
    std::string SnapshotFolder();
    TSnapshotType LoadSnapshotType();
    void SetSnapshotType(TSnapshotType type);
    // "设置快照目录": stores `folder` when it exists; true when stored.
    bool SetSnapshotFolder(const std::string& folder);

    const std::string& PreviewFile() const { return previewFile_; }
    int64_t PlayerDuration() const { return playerDuration_; }
    // The snapshot sound of the last snapshot has been handed to the audio device.
    TClickSound& Click() { return click_; }

private:
    bool OpenPaused();

    TCustomPlayer& player_;
    IVideoSurface* surface_;
    TIniFile ini_;
    std::string previewFile_;
    int64_t playerDuration_ = 0;
    std::string seekState_ = "UP";
    TClickSound click_;
};
