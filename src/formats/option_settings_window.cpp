/*
 * Shows a TOptionSettingsModel as a Qt dialog and passes the user's actions back to it. The
 * constructor builds every widget once, and the lists, effect boxes and range fields report
 * through signals that fire only on user input (activated, clicked, textEdited). Each handler
 * updates the model first and then runs a Sync method, which copies the model's state into the
 * widgets while their signals are blocked, so a refused change is undone on screen. A showing
 * first needs BeginAdd to bind the pending settings and SetContext to set what showEvent passes to
 * Model().Show. "确定" writes the range texts into the model, confirms, and either shows the
 * returned message or accepts.
 */
#include "option_settings_window.h"

#include "desktop_opener.h"
#include "digit_key_filter.h"
#include "user_message_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Passes the view's explicit size, so the text does not need a terminating null.
QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QStringList Texts(const std::vector<std::string>& items) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(items.size()));
    for (const std::string& item : items)
        list << QString::fromStdString(item);
    return list;
}

// Lists the combo's current items so SyncLists can compare them with the model's items before it
// refills anything.
QStringList ComboItems(const QComboBox* combo) {
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
        list << combo->itemText(i);
    return list;
}

} // namespace

// ownPending_ is declared before model_, so it already exists when model_ binds to it here.
TForm8::TForm8(QWidget* parent, IDurationSource* durations, TApplySkin applySkin)
    : QDialog(parent), model_(ownPending_, durations), applySkin_(std::move(applySkin)) {
    setObjectName("Form8");
    setWindowTitle(QString::fromUtf8("选项设置"));

    auto* sourceLabel = new QLabel(QString::fromUtf8("视频源："), this);
    sourceLabel->setObjectName("Label1");
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit1->setReadOnly(true);
    Edit1->setAccessibleName(sourceLabel->text());
    sourceLabel->setBuddy(Edit1);

    GroupBox1 = new QGroupBox(QString::fromUtf8("视频编码详细设置"), this);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox2 = new QGroupBox(QString::fromUtf8("音频编码详细设置"), this);
    GroupBox2->setObjectName("GroupBox2");
    GroupBox3 = new QGroupBox(QString::fromUtf8("分割截取视频"), this);
    GroupBox3->setObjectName("GroupBox3");
    // The group boxes above must exist first, because BuildLists places six of the lists inside
    // them.
    BuildLists();

    // The video effects, in the order their filters join the chain.
    Label15 = new QLabel(QString::fromUtf8("视频滤镜："), GroupBox1);
    Label15->setObjectName("Label15");
    auto* effectRow = new QHBoxLayout;
    for (int i = 0; i < kVideoEffectCount; ++i) {
        const auto effect = static_cast<TVideoEffect>(i);
        auto* box = new QCheckBox(Text(VideoEffectCaption(effect)), GroupBox1);
        box->setObjectName(QString("CheckBox%1").arg(i + 1));
        box->setAccessibleName(box->text());
        effects_[static_cast<std::size_t>(i)] = box;
        effectRow->addWidget(box);
        // clicked fires only on user clicks. SyncEffects follows because SetEffect returns false
        // while the boxes are disabled, and the box must then show the model's state again.
        connect(box, &QCheckBox::clicked, this, [this, effect](bool ticked) {
            model_.SetEffect(effect, ticked);
            SyncEffects();
        });
    }
    effectRow->addStretch(1);

    // The range group.
    CheckBox4 = new QCheckBox(QString::fromUtf8("允许截取视频"), GroupBox3);
    CheckBox4->setObjectName("CheckBox4");
    CheckBox4->setAccessibleName(CheckBox4->text());
    // SetAllowed can change whether the time fields are enabled, so SyncRange runs after it.
    connect(CheckBox4, &QCheckBox::clicked, this, [this](bool ticked) {
        model_.Range().SetAllowed(ticked);
        SyncRange();
    });
    Button3 = new QPushButton(QString::fromUtf8("预览视频"), GroupBox3);
    Button3->setObjectName("Button3");
    connect(Button3, &QPushButton::clicked, this, &TForm8::PreviewClick);

    auto* rangeGrid = new QGridLayout;
    const char* units[3] = {"时", "分", "秒"};
    const char* rows[2] = {"转换起始时间：", "转换停止时间："};
    for (int r = 0; r < 2; ++r) {
        auto* caption = new QLabel(QString::fromUtf8(rows[r]), GroupBox3);
        caption->setObjectName(QString("Label%1").arg(16 + r));
        rangeGrid->addWidget(caption, r, 0);
        for (int u = 0; u < 3; ++u) {
            // k runs from 0 to 5 in the order of times_: start h/m/s, then stop h/m/s. The object
            // names run from Edit2 to Edit7 because Edit1 is the source field.
            const int k = r * 3 + u;
            QLineEdit* field =
                MakeTimeField(qPrintable(QString("Edit%1").arg(k + 2)),
                              QString::fromUtf8(rows[r]) + QString::fromUtf8(units[u]));
            times_[static_cast<std::size_t>(k)] = field;
            auto* unit = new QLabel(QString::fromUtf8(units[u]), GroupBox3);
            unit->setObjectName(QString("Label%1").arg(18 + k));
            if (u == 0)
                caption->setBuddy(field);
            // Fields go in grid columns 1, 3 and 5 and their unit labels in 2, 4 and 6; for
            // example u = 2 puts the seconds field in column 5. Column 7 stretches and column 8
            // holds the box and the preview button.
            rangeGrid->addWidget(field, r, 1 + 2 * u);
            rangeGrid->addWidget(unit, r, 2 + 2 * u);
        }
    }
    rangeGrid->setColumnStretch(7, 1);
    rangeGrid->addWidget(CheckBox4, 0, 8);
    rangeGrid->addWidget(Button3, 1, 8);
    GroupBox3->setLayout(rangeGrid);

    Button1 = new QPushButton(QString::fromUtf8("确定"), this);
    Button1->setObjectName("Button1");
    Button2 = new QPushButton(QString::fromUtf8("取消"), this);
    Button2->setObjectName("Button2");
    // Enter in a time field must not confirm: no button is a default one.
    for (QPushButton* button : {Button1, Button2, Button3}) {
        button->setAccessibleName(button->text());
        button->setAutoDefault(false);
    }
    connect(Button1, &QPushButton::clicked, this, &TForm8::OkClick);
    // A close through the window frame also ends with Rejected.
    connect(Button2, &QPushButton::clicked, this, &TForm8::reject);

    // Layout: source, the video side beside the audio side, scale mode and volume, the range.
    auto listRow = [this](QGridLayout* grid, int row, TOptionColumn column) {
        grid->addWidget(labels_[static_cast<std::size_t>(column)], row, 0);
        grid->addWidget(lists_[static_cast<std::size_t>(column)], row, 1);
    };
    auto* videoGrid = new QGridLayout;
    listRow(videoGrid, 0, ocVideoBitrates);
    listRow(videoGrid, 1, ocFrameSizes);
    listRow(videoGrid, 2, ocFrameRates);
    videoGrid->addWidget(Label15, 3, 0);
    videoGrid->addLayout(effectRow, 3, 1);
    videoGrid->setColumnStretch(1, 1);
    GroupBox1->setLayout(videoGrid);
    auto* audioGrid = new QGridLayout;
    listRow(audioGrid, 0, ocAudioBitrates);
    listRow(audioGrid, 1, ocSampleRates);
    listRow(audioGrid, 2, ocChannels);
    audioGrid->setRowStretch(3, 1);
    audioGrid->setColumnStretch(1, 1);
    GroupBox2->setLayout(audioGrid);

    auto* top = new QGridLayout;
    top->addWidget(sourceLabel, 0, 0);
    top->addWidget(Edit1, 0, 1, 1, 3);
    listRow(top, 1, ocVideoEncoders);
    // The audio encoder goes in columns 2–3 of the same row as the video encoder, beside it rather
    // than under it.
    top->addWidget(labels_[ocAudioEncoders], 1, 2);
    top->addWidget(lists_[ocAudioEncoders], 1, 3);
    top->addWidget(GroupBox1, 2, 0, 1, 2);
    top->addWidget(GroupBox2, 2, 2, 1, 2);
    listRow(top, 3, ocScaleModes);
    top->addWidget(labels_[ocVolumes], 3, 2);
    top->addWidget(lists_[ocVolumes], 3, 3);
    top->setColumnStretch(1, 1);
    top->setColumnStretch(3, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(GroupBox3);
    layout->addLayout(buttons);
}

void TForm8::BuildLists() {
    // The six bitrate, size, rate and channel lists go in the two group boxes; the encoders, scale
    // modes and volumes go on the dialog itself. Labels are named Label2 onward and combos
    // ComboBox1 onward, after the column's position.
    for (TOptionColumn column : AllOptionColumns()) {
        const std::size_t k = static_cast<std::size_t>(column);
        QWidget* parent = this;
        if (column == ocVideoBitrates || column == ocFrameSizes || column == ocFrameRates)
            parent = GroupBox1;
        else if (column == ocAudioBitrates || column == ocSampleRates || column == ocChannels)
            parent = GroupBox2;
        auto* label = new QLabel(Text(OptionColumnLabel(column)), parent);
        label->setObjectName(QString("Label%1").arg(k + 2));
        auto* combo = new QComboBox(parent);
        combo->setObjectName(QString("ComboBox%1").arg(k + 1));
        combo->setEditable(false);
        // Thirty rows is more than any list in the preset tables holds (the volume list has 28
        // items), so a list opens without scrolling.
        combo->setMaxVisibleItems(30);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(14);
        // Assistive tools report the list by its caption label.
        label->setBuddy(combo);
        combo->setAccessibleName(label->text());
        labels_[k] = label;
        lists_[k] = combo;
        // activated is emitted only for the user's choice, not for setCurrentIndex in SyncLists.
        connect(combo, &QComboBox::activated, this,
                [this, column](int index) { ListActivated(column, index); });
    }
}

QLineEdit* TForm8::MakeTimeField(const char* name, const QString& accessibleName) {
    auto* field = new QLineEdit(GroupBox3);
    field->setObjectName(QString::fromLatin1(name));
    field->setAccessibleName(accessibleName);
    field->setMaxLength(9);
    // Wide enough for four digits plus a margin; setMaxLength limits input to nine characters. The
    // digit filter is a child of the field, so it is destroyed with it.
    field->setFixedWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 16);
    field->setAlignment(Qt::AlignRight);
    field->installEventFilter(new TDigitKeyFilter(field));
    // textEdited fires only on typing, not on setText from SyncRange, so syncing never writes back
    // into the model.
    connect(field, &QLineEdit::textEdited, this, &TForm8::TimeFieldEdited);
    return field;
}

void TForm8::BeginAdd(TPendingOutputSettings& pending, bool singleFile) {
    model_.BindPending(pending);
    model_.Range().PrepareForAdd(singleFile);
}

// The skin is applied before sizeHint is read, so the fixed size matches the skinned widgets. Show
// refills the lists and the range from context_, the Sync calls copy them into the widgets, and
// the size is fixed at a width of at least 640. The dialog is then centred on the primary screen's
// free area.
void TForm8::showEvent(QShowEvent* event) {
    if (applySkin_)
        applySkin_(this);
    model_.Show(context_);
    Edit1->setText(QString::fromStdString(model_.SourceField()));
    SyncLists();
    SyncEffects();
    SyncRange();
    setFixedSize(sizeHint().expandedTo(QSize(640, 0)));
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

void TForm8::SyncLists() {
    for (TOptionColumn column : AllOptionColumns()) {
        const TOptionList& list = model_.List(column);
        QComboBox* combo = lists_[static_cast<std::size_t>(column)];
        // Blocks currentIndexChanged and the other signals while items and the selection are set
        // from the model.
        const QSignalBlocker block(combo);
        const QStringList items = Texts(list.Items);
        // Only a list whose items changed is refilled, so that an open list is left alone.
        if (ComboItems(combo) != items) {
            combo->clear();
            combo->addItems(items);
        }
        // An ItemIndex of -1 leaves the combo with no selection.
        combo->setCurrentIndex(list.ItemIndex);
        combo->setEnabled(list.Enabled);
    }
}

void TForm8::SyncEffects() {
    for (int i = 0; i < kVideoEffectCount; ++i) {
        QCheckBox* box = effects_[static_cast<std::size_t>(i)];
        const QSignalBlocker block(box);
        box->setChecked(model_.Effect(static_cast<TVideoEffect>(i)));
        box->setEnabled(model_.EffectsEnabled());
    }
}

void TForm8::SyncRange() {
    const TTrimRange& range = model_.Range();
    {
        const QSignalBlocker block(CheckBox4);
        CheckBox4->setChecked(range.Allowed());
        CheckBox4->setEnabled(range.BoxEnabled());
    }
    const std::string* texts[6] = {&range.Start.Hours, &range.Start.Minutes, &range.Start.Seconds,
                                   &range.Stop.Hours,  &range.Stop.Minutes,  &range.Stop.Seconds};
    for (std::size_t k = 0; k < times_.size(); ++k) {
        const QSignalBlocker block(times_[k]);
        const QString text = QString::fromStdString(*texts[k]);
        // setText is skipped when the text is unchanged, so a field being edited keeps its cursor
        // and selection.
        if (times_[k]->text() != text)
            times_[k]->setText(text);
        times_[k]->setEnabled(range.FieldsEnabled());
    }
}

void TForm8::ListActivated(TOptionColumn column, int index) {
    // The user's pick; picking another video encoder may refill other lists.
    model_.UserSelect(column, index);
    SyncLists();
}

void TForm8::TimeFieldEdited() {
    // Copies all six fields whichever one was edited, so the model always holds exactly what the
    // fields show.
    TTrimRange& range = model_.Range();
    std::string* texts[6] = {&range.Start.Hours, &range.Start.Minutes, &range.Start.Seconds,
                             &range.Stop.Hours,  &range.Stop.Minutes,  &range.Stop.Seconds};
    for (std::size_t k = 0; k < times_.size(); ++k)
        *texts[k] = times_[k]->text().toStdString();
}

void TForm8::OkClick() {
    // The model must hold the fields' current texts before ConfirmOptions reads them.
    TimeFieldEdited();
    const std::optional<TUserMessage> message = model_.ConfirmOptions();
    // Empty fields of a ticked range now read "00".
    SyncRange();
    // With a message the dialog stays open, and whatever ConfirmOptions had already written to the
    // pending settings remains.
    if (message) {
        ShowUserMessage(this, *message);
        return;
    }
    accept();
}

void TForm8::PreviewClick() {
    // The source in the desktop's default player; nothing is reported either way.
    if (!model_.SourceField().empty())
        DesktopOpener().Open(model_.SourceField());
}
