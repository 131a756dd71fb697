#pragma once

// The main window's preview panel (group "视频预览"): the black picture `Panel2`, the seek bar
// `TrackBar1`, and the image buttons "播放", "暂停", "停止", "声音/静音", "捕捉快照", "快照设置"
// with the snapshot menu. A view over TPreviewPanelModel.

#include "player.h"
#include "preview_panel_model.h"

#include <QGroupBox>

#include <functional>
#include <memory>

class QActionGroup;
class QMenu;
class QSlider;
class TImageButton;
class TVideoSurfaceWidget;

class TPreviewPanel : public QGroupBox {
    Q_OBJECT
public:
    // `settingsFile`: the settings file; `rowSelected` answers whether the job list has a row
    // selected (for "停止").
    TPreviewPanel(QWidget* parent, const std::string& settingsFile,
                  std::function<bool()> rowSelected = nullptr);
    ~TPreviewPanel() override;

    void StartPreview(const std::string& file);
    void StopPreview();

    TPreviewPanelModel& Model() { return *model_; }
    TVIVeziza& Player() { return player_; }
    TVideoSurfaceWidget* Surface() const { return Panel2; }
    QMenu* SnapshotMenu() const { return snapshotMenu_; }
    // The folder chooser of "设置快照目录" (tests replace it); empty: cancelled.
    std::function<QString(QWidget* owner)> ChooseFolder;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenu();
    void LoadSnapshotTypeIntoMenu();
    void ShowStatus(const QString& text);
    void LogLine(const QString& text);
    void FocusJobList();

    TVIVeziza player_;
    TVideoSurfaceWidget* Panel2 = nullptr;
    std::unique_ptr<TPreviewPanelModel> model_;
    QSlider* TrackBar1 = nullptr;
    TImageButton* playButton_ = nullptr;
    TImageButton* pauseButton_ = nullptr;
    TImageButton* stopButton_ = nullptr;
    TImageButton* muteButton_ = nullptr;
    TImageButton* snapshotButton_ = nullptr;
    TImageButton* settingsButton_ = nullptr;
    QMenu* snapshotMenu_ = nullptr;
    QActionGroup* typeGroup_ = nullptr;
    std::function<bool()> rowSelected_;
};
