#pragma once

#include "media_info_fields.h"

#include <QDialog>
#include <array>
#include <functional>

class QGroupBox;
class QLabel;
class QPushButton;
class TCustomAVProbe;

// "视频信息提示": what one source file contains, in three groups of caption and value labels.
// When shown it applies the skin and then copies the fields it was given into its labels.
class TForm9 : public QDialog {
    Q_OBJECT
public:
    explicit TForm9(QWidget* parent = nullptr, std::function<void(QWidget*)> applySkin = {});

    // The main window's media information fields, shown at the next showing.
    void SetFields(const TMediaInfoFields& fields) { fields_ = fields; }

    QLabel* ValueLabel(TMediaInfoLabel label) const {
        return values_[static_cast<std::size_t>(label)];
    }
    QLabel* CaptionLabel(TMediaInfoLabel label) const {
        return captions_[static_cast<std::size_t>(label)];
    }

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::function<void(QWidget*)> applySkin_;
    TMediaInfoFields fields_;
    std::array<QGroupBox*, kMediaInfoGroupCount> groups_{};
    std::array<QLabel*, kMediaInfoLabelCount> captions_{};
    std::array<QLabel*, kMediaInfoLabelCount> values_{};
    QPushButton* Button1 = nullptr; // "确定"
};

// "信息" on a row: nothing when `sourceFile` no longer exists; otherwise the file is probed (the
// probe's libraries must be loaded), the fields filled and the window shown modally. True when
// it was shown.
bool ShowFileInformation(TForm9& window, TCustomAVProbe& probe, const std::string& sourceFile);
