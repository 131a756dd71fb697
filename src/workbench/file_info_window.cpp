/*
 * Builds the media-information dialog from the label table: one group box per group and, for each
 * label, a caption and a selectable value placed in the next row of that group's grid. SetFields
 * stores the fields. Each showing applies the skin, formats the fields into the value texts, fits
 * the dialog to them and centres it. ShowFileInformation ties these together: it checks the file,
 * probes it and shows the dialog modally.
 */
#include "file_info_window.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <filesystem>

namespace {

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

TForm9::TForm9(QWidget* parent, std::function<void(QWidget*)> applySkin)
    : QDialog(parent), applySkin_(std::move(applySkin)) {
    setObjectName("Form9");
    setWindowTitle(QString::fromUtf8("视频信息提示"));

    // The grids are kept only during construction; later lookups go through the group and label
    // arrays by index.
    std::array<QGridLayout*, kMediaInfoGroupCount> grids{};
    for (int g = 0; g < kMediaInfoGroupCount; ++g) {
        auto* group = new QGroupBox(Text(MediaInfoGroupCaption(g)), this);
        group->setObjectName(QString("GroupBox%1").arg(g + 1));
        groups_[static_cast<std::size_t>(g)] = group;
        grids[static_cast<std::size_t>(g)] = new QGridLayout(group);
        // Column 1, the values, takes all extra width, while the captions keep their size.
        grids[static_cast<std::size_t>(g)]->setColumnStretch(1, 1);
    }
    // Captions are named Label1 to LabelN and values LabelN+1 to Label2N, N being
    // kMediaInfoLabelCount, so each value's name is its caption's number plus N.
    for (int i = 0; i < kMediaInfoLabelCount; ++i) {
        const auto label = static_cast<TMediaInfoLabel>(i);
        QGroupBox* group = groups_[static_cast<std::size_t>(MediaInfoGroupOf(label))];
        auto* caption = new QLabel(Text(MediaInfoCaption(label)), group);
        caption->setObjectName(QString("Label%1").arg(i + 1));
        // The design text until the first showing fills it.
        auto* value = new QLabel(QStringLiteral("1111111"), group);
        value->setObjectName(QString("Label%1").arg(i + 1 + kMediaInfoLabelCount));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Plain text keeps file and stream names that contain '<' from being read as markup.
        value->setTextFormat(Qt::PlainText);
        // Only these four long texts wrap; the others stay on one line.
        value->setWordWrap(label == ilVideoStream || label == ilAudioStream ||
                           label == ilFormatLongName || label == ilFileName);
        value->setMinimumWidth(360);
        // Assistive tools report each value with its caption.
        caption->setBuddy(value);
        captions_[static_cast<std::size_t>(i)] = caption;
        values_[static_cast<std::size_t>(i)] = value;
        QGridLayout* grid = grids[static_cast<std::size_t>(MediaInfoGroupOf(label))];
        // Each label appends a row to its group's grid, so the order of the label table is the row
        // order.
        const int row = grid->rowCount();
        grid->addWidget(caption, row, 0, Qt::AlignRight | Qt::AlignTop);
        grid->addWidget(value, row, 1, Qt::AlignTop);
    }

    Button1 = new QPushButton(QString::fromUtf8("确定"), this);
    Button1->setObjectName("Button1");
    Button1->setAccessibleName(Button1->text());
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    auto* layout = new QVBoxLayout(this);
    for (QGroupBox* group : groups_)
        layout->addWidget(group);
    layout->addLayout(buttons);
}

void TForm9::showEvent(QShowEvent* event) {
    if (applySkin_)
        applySkin_(this);
    const std::array<std::string, kMediaInfoLabelCount> texts = MediaInfoLabelTexts(fields_);
    for (std::size_t i = 0; i < texts.size(); ++i)
        values_[i]->setText(QString::fromStdString(texts[i]));
    // A fixed dialog border, sized for the texts of this file, in the middle of the desktop.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    adjustSize();
    setFixedSize(sizeHint());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

bool ShowFileInformation(TForm9& window, TCustomAVProbe& probe, const std::string& sourceFile) {
    std::error_code ec;
    // An empty path, a missing file or an error while checking returns false before the probe is
    // touched.
    if (sourceFile.empty() || !std::filesystem::exists(std::filesystem::path(sourceFile), ec))
        return false;
    window.SetFields(ReadMediaInfo(probe, sourceFile));
    // exec blocks until the dialog closes, and its result is not used.
    window.exec();
    return true;
}
