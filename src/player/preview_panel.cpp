/*
 * Builds the preview group box: a video surface, a seek slider, six image buttons and a popup menu
 * for snapshot settings. Each button, menu action and slider press is forwarded to a
 * TPreviewPanelModel, which does the playback and snapshot work on the panel's player_. The model
 * reports back through its OnLog, OnStatus and OnOpened callbacks, which the constructor wires to
 * the log, the status bar and the slider. The surface exists before the model because the model is
 * handed it, and the destructor frees the model first.
 */
#include "preview_panel.h"

#include "desktop_opener.h"
#include "ff_logger.h"
#include "image_button.h"
#include "video_surface_widget.h"

#include <QAbstractItemView>
#include <QActionGroup>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

// The pictures and the click are compiled into this static library: make sure they are linked in.
static void InitPlayerResources() {
    Q_INIT_RESOURCE(player);
}

namespace {

// Reads a whole Qt resource into a byte vector; a path that cannot be opened gives an empty
// vector, which the model takes as no click sound.
std::vector<uint8_t> ResourceBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

struct TypeItem {
    TSnapshotType type;
    const char* caption;
};
// Menu order of the snapshot types; BuildMenu checks the first entry (Bmp) before any setting has
// been read.
constexpr TypeItem kTypeItems[] = {{TSnapshotType::Bmp, "BMP图片"},
                                   {TSnapshotType::Jpg, "JPG图片"},
                                   {TSnapshotType::Gif, "GIF图片"},
                                   {TSnapshotType::Png, "PNG图片"}};

} // namespace

TPreviewPanel::TPreviewPanel(QWidget* parent, const std::string& settingsFile,
                             std::function<bool()> rowSelected)
    : QGroupBox(parent), rowSelected_(std::move(rowSelected)) {
    // Runs before ResourceBytes below reads the click sound from the resource.
    InitPlayerResources();
    setObjectName("PreviewGroup");
    setAccessibleName("视频预览");
    setTitle("视频预览");

    Panel2 = new TVideoSurfaceWidget(this);
    // Each resize of the surface is reported to the player.
    Panel2->OnResized = [this] { player_.NotifySurfaceResized(); };
    model_ = std::make_unique<TPreviewPanelModel>(player_, Panel2, settingsFile);
    model_->ClickWav = ResourceBytes(":/player/cam.wav");
    model_->OnLog = [this](const std::string& text) { LogLine(QString::fromStdString(text)); };
    model_->OnStatus = [this](const std::string& text) {
        ShowStatus(QString::fromStdString(text));
    };
    // The duration argument is not used here: the slider's range becomes its own pixel width, and
    // SeekReleased scales value/maximum onto the duration the model keeps; e.g. a 400-pixel bar
    // released at 100 seeks to a quarter of the file.
    model_->OnOpened = [this](int64_t) {
        // The duration arrives during Open on the GUI thread.
        TrackBar1->setTickInterval(5);
        TrackBar1->setMaximum(TrackBar1->width());
        TrackBar1->setValue(0);
    };

    TrackBar1 = new QSlider(Qt::Horizontal, this);
    TrackBar1->setObjectName("TrackBar1");
    TrackBar1->setAccessibleName("播放进度");
    // An empty range until a file opens; eventFilter ignores the bar while the maximum is 0.
    TrackBar1->setRange(0, 0);
    TrackBar1->setTickPosition(QSlider::TicksBelow);
    // Routes the slider's mouse events through eventFilter below.
    TrackBar1->installEventFilter(this);

    playButton_ = new TImageButton("播放", "play", this);
    pauseButton_ = new TImageButton("暂停", "pause", this);
    stopButton_ = new TImageButton("停止", "stop", this);
    muteButton_ = new TImageButton("声音/静音", "sound", this);
    snapshotButton_ = new TImageButton("捕捉快照", "snapshot", this);
    settingsButton_ = new TImageButton("快照设置", "settings", this);
    playButton_->setObjectName("PlayButton");
    pauseButton_->setObjectName("PauseButton");
    stopButton_->setObjectName("StopButton");
    muteButton_->setObjectName("MuteButton");
    snapshotButton_->setObjectName("SnapshotButton");
    settingsButton_->setObjectName("SnapshotSettingsButton");

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    for (TImageButton* b :
         {playButton_, pauseButton_, stopButton_, muteButton_, snapshotButton_, settingsButton_})
        buttons->addWidget(b);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    // Stretch factor 1 gives the picture all spare height.
    layout->addWidget(Panel2, 1);
    layout->addWidget(TrackBar1);
    layout->addLayout(buttons);

    BuildMenu();

    connect(playButton_, &QAbstractButton::clicked, this, [this] {
        model_->Play();
        // Moves keyboard focus to the job list widget once the model has acted.
        FocusJobList();
    });
    connect(pauseButton_, &QAbstractButton::clicked, this, [this] {
        model_->Pause();
        FocusJobList();
    });
    connect(stopButton_, &QAbstractButton::clicked, this, [this] {
        // Without a rowSelected callback, a loaded preview file counts as a selection.
        const bool selected = rowSelected_ ? rowSelected_() : !model_->PreviewFile().empty();
        model_->Rewind(selected);
    });
    connect(muteButton_, &QAbstractButton::clicked, this,
            [this] { muteButton_->SetPicture(model_->ToggleMute() ? "mute" : "sound"); });
    connect(snapshotButton_, &QAbstractButton::clicked, this, [this] {
        model_->TakeSnapshot();
        // Re-reads the stored type so the menu's check mark matches the settings file.
        LoadSnapshotTypeIntoMenu();
    });
    connect(settingsButton_, &QAbstractButton::clicked, this,
            [this] { snapshotMenu_->popup(QCursor::pos()); });
    // A right-click opens the same menu at the click point, mapped from button to screen
    // coordinates.
    settingsButton_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(settingsButton_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { snapshotMenu_->popup(settingsButton_->mapToGlobal(at)); });
}

TPreviewPanel::~TPreviewPanel() {
    // The player stops before the picture widget goes.
    model_.reset();
}

void TPreviewPanel::BuildMenu() {
    snapshotMenu_ = new QMenu(this);
    snapshotMenu_->setObjectName("SnapshotMenu");
    QAction* open = snapshotMenu_->addAction("打开快照目录");
    connect(open, &QAction::triggered, this,
            [this] { DesktopOpener().Open(model_->SnapshotFolder()); });
    QAction* choose = snapshotMenu_->addAction("设置快照目录");
    connect(choose, &QAction::triggered, this, [this] {
        // An empty result means cancelled, and nothing is stored; SetSnapshotFolder also refuses a
        // folder that does not exist, and its result is ignored here.
        const QString folder =
            ChooseFolder ? ChooseFolder(this)
                         : QFileDialog::getExistingDirectory(this, "选择快照文件存放目录");
        if (!folder.isEmpty())
            model_->SetSnapshotFolder(folder.toStdString());
    });
    snapshotMenu_->addSeparator();
    QMenu* types = snapshotMenu_->addMenu("快照保存类型");
    typeGroup_ = new QActionGroup(this);
    typeGroup_->setExclusive(true);
    for (const TypeItem& item : kTypeItems) {
        QAction* a = types->addAction(item.caption);
        a->setCheckable(true);
        // The action's data holds the type as an int; LoadSnapshotTypeIntoMenu compares against
        // it.
        a->setData(static_cast<int>(item.type));
        typeGroup_->addAction(a);
        // Each action captures its own type by value.
        connect(a, &QAction::triggered, this, [this, type = item.type] {
            model_->SetSnapshotType(type);
            LoadSnapshotTypeIntoMenu();
        });
    }
    typeGroup_->actions().first()->setChecked(true);
    // Every time the menu opens, the stored type replaces the initial check.
    connect(snapshotMenu_, &QMenu::aboutToShow, this, [this] { LoadSnapshotTypeIntoMenu(); });
}

// Checks the action whose data equals the stored type and unchecks the rest.
void TPreviewPanel::LoadSnapshotTypeIntoMenu() {
    const TSnapshotType type = model_->LoadSnapshotType();
    for (QAction* a : typeGroup_->actions())
        a->setChecked(a->data().toInt() == static_cast<int>(type));
}

void TPreviewPanel::StartPreview(const std::string& file) {
    model_->StartPreview(file);
}

void TPreviewPanel::StopPreview() {
    model_->StopPreview();
}

// The text is dropped when the top-level window is not a QMainWindow.
void TPreviewPanel::ShowStatus(const QString& text) {
    if (auto* main = qobject_cast<QMainWindow*>(window()))
        main->statusBar()->showMessage(text);
}

void TPreviewPanel::LogLine(const QString& text) {
    // The main window's log pane shows what the log router reports.
    LogComponent(&player_, llError, text.toStdString());
}

void TPreviewPanel::FocusJobList() {
    // Looks up the job list by object name across the whole window; nothing happens when it is
    // absent.
    if (QWidget* list = window()->findChild<QWidget*>("ListView1"))
        list->setFocus();
}

bool TPreviewPanel::eventFilter(QObject* watched, QEvent* event) {
    // Only acts while a file is open, that is, after OnOpened has given the bar a positive
    // maximum.
    if (watched == TrackBar1 && TrackBar1->maximum() > 0) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(event);
            // A press anywhere on the bar puts the handle there (not a page step).
            TrackBar1->setValue(QStyle::sliderValueFromPosition(
                TrackBar1->minimum(), TrackBar1->maximum(), static_cast<int>(me->position().x()),
                TrackBar1->width()));
            model_->SeekPressed();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // The released value is whatever the slider holds after the press and any drag.
            model_->SeekReleased(TrackBar1->value(), TrackBar1->maximum());
        }
    }
    // The base class returns false, so the slider still handles the event itself, including
    // dragging the handle.
    return QGroupBox::eventFilter(watched, event);
}
