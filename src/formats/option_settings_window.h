#pragma once

#include "apply_skin.h"
#include "option_settings.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "选项设置": the encoder settings of the chosen format and the range to convert, a view over
// TOptionSettingsModel. It ends its modal run with Accepted once "确定" has written the pending
// settings, and with Rejected on "取消" or a close through the window frame (back to the
// catalogue either way).
class TForm8 : public QDialog {
    Q_OBJECT
public:
    // `durations` reads a source's length for the range preset (the window's own engine); it
    // must outlive the window and may be null.
    explicit TForm8(QWidget* parent = nullptr, IDurationSource* durations = nullptr,
                    TApplySkin applySkin = {});

    // Before each add: the pending settings this add writes, and whether one file is added
    // (only then may a range be ticked). `pending` must outlive the add.
    void BeginAdd(TPendingOutputSettings& pending, bool singleFile);
    // What the next showing reads from the main window and the catalogue.
    void SetContext(const TOptionContext& context) { context_ = context; }

    TOptionSettingsModel& Model() { return model_; }
    QComboBox* List(TOptionColumn column) const { return lists_[static_cast<std::size_t>(column)]; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildLists();
    QLineEdit* MakeTimeField(const char* name, const QString& accessibleName);
    // The model's state into the widgets.
    void SyncLists();
    void SyncEffects();
    void SyncRange();
    void ListActivated(TOptionColumn column, int index);
    void TimeFieldEdited();
    void OkClick();
    void PreviewClick();

    TPendingOutputSettings ownPending_; // bound until the first add binds the main window's
    TOptionSettingsModel model_;
    TOptionContext context_;
    TApplySkin applySkin_;

    QLineEdit* Edit1 = nullptr; // "视频源："
    std::array<QLabel*, kOptionColumnCount> labels_{};
    std::array<QComboBox*, kOptionColumnCount> lists_{};
    QGroupBox* GroupBox1 = nullptr; // "视频编码详细设置"
    QGroupBox* GroupBox2 = nullptr; // "音频编码详细设置"
    QGroupBox* GroupBox3 = nullptr; // "分割截取视频"
    QLabel* Label15 = nullptr;      // "视频滤镜："
    std::array<QCheckBox*, kVideoEffectCount> effects_{};
    QCheckBox* CheckBox4 = nullptr; // "允许截取视频"
    // Start hours, minutes, seconds, then stop hours, minutes, seconds.
    std::array<QLineEdit*, 6> times_{};
    QPushButton* Button1 = nullptr; // "确定"
    QPushButton* Button2 = nullptr; // "取消"
    QPushButton* Button3 = nullptr; // "预览视频"
};
