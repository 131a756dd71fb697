// The main window's construction: toolbar with its drop-down menus, the list group, the preview
// panel, the settings group and the log pane. What the controls do is in
// main_window_actions.cpp.

#include "main_window.h"

#include "ff_logger.h"
#include "job_list_model.h"
#include "progress_delegate.h"
#include "settings_file.h"
#include "toolbar_icons.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Captions in this file are UTF-8 literals, so they are converted with fromUtf8 rather than as
// Latin-1.
QString U(const char* text) {
    return QString::fromUtf8(text);
}

// Each control gets a fixed object name so it can be looked up with findChild.
QPushButton* MakeButton(const char* name, const char* caption, QWidget* parent) {
    auto* button = new QPushButton(U(caption), parent);
    button->setObjectName(name);
    return button;
}

QComboBox* MakeCombo(const char* name, const QStringList& items, int current, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->addItems(items);
    // The index is set after the items are added, and before any slot is connected, so this first
    // choice writes nothing back.
    combo->setCurrentIndex(current);
    return combo;
}

// A caption label that names `control` for accessibility (its buddy).
QLabel* MakeLabel(const char* name, const char* caption, QWidget* control, QWidget* parent) {
    auto* label = new QLabel(U(caption), parent);
    label->setObjectName(name);
    // The buddy link moves focus to the control through the label's mnemonic, and the caption also
    // becomes the control's accessible name.
    label->setBuddy(control);
    control->setAccessibleName(U(caption));
    return label;
}

} // namespace

// The order below matters: the model comes before the list model, which holds a reference to the
// model's rows. The list model comes before BuildListGroup, which gives it to the view. The
// toolbar comes before BuildLogPane, which connects actLog_.
TForm1::TForm1(TMainWindowHooks hooks, QWidget* parent)
    : QMainWindow(parent), hooks_(std::move(hooks)) {
    setObjectName("Form1");
    setWindowTitle(U("KaleonDAT格式转换器"));
    setAccessibleName(U("KaleonDAT格式转换器"));
    // The model is the window's state; its creation frees the slots and reads the output folder.
    model_ = std::make_unique<TWorkbenchModel>(*this, *this);
    // The list model keeps a reference to the model's rows, so model_ must outlive it; the
    // destructor deletes the list model first for that reason.
    listModel_ = new TJobListModel(model_->Rows(), this);

    BuildToolbar();
    auto* central = new QWidget(this);
    central->setObjectName("Panel1");
    auto* layout = new QVBoxLayout(central);
    auto* top = new QHBoxLayout;
    top->addWidget(BuildListGroup(central), 1);
    // The hook may be unset or may return null; both fall back to the black panel.
    QWidget* preview = hooks_.MakePreviewPanel ? hooks_.MakePreviewPanel(central) : nullptr;
    if (preview == nullptr) {
        // Where the preview stands until a player panel is installed: a black panel.
        auto* panel = new QFrame(central);
        panel->setObjectName("Panel2");
        panel->setAccessibleName(U("预览"));
        panel->setMinimumSize(320, 240);
        panel->setAutoFillBackground(true);
        QPalette palette = panel->palette();
        palette.setColor(QPalette::Window, Qt::black);
        panel->setPalette(palette);
        preview = panel;
    }
    // With stretch 0 beside the list's 1, any extra width goes to the list group.
    top->addWidget(preview, 0);
    layout->addLayout(top, 1);
    layout->addWidget(BuildSettingsGroup(central), 0);
    layout->addWidget(BuildLogPane(central), 0);
    setCentralWidget(central);
    statusBar()->setObjectName("StatusBar1");
    statusBar()->setAccessibleName(U("状态栏"));

    // This must follow BuildLogPane, because the router captures Memo1.
    AttachLogRouter();
    // The view is attached only once every widget exists, so the model's first notices and
    // ApplyControls find the controls built.
    model_->SetView(this);
    ApplyControls();
    // The picture type of snapshots is read (and "BMP" written when missing) at creation.
    {
        // The INI object lives only for this block.
        TIniFile ini = settings::SystemIni();
        settings::LoadSnapshotType(ini);
    }
    SetUpExtras();
    resize(1000, 660);
    // This runs after the default resize, so a saved geometry overrides the 1000x660 start size.
    RestoreWindowGeometry();
    // The skin is applied last, so it reaches every widget built above.
    if (hooks_.ApplySkin)
        hooks_.ApplySkin(this);
}

TForm1::~TForm1() {
    // A drop whose add is still queued is moot once the window goes: dropped before any wait
    // below could run it.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    // A run still going is stopped with waiting while the rows still exist: the wait repaints
    // the list. Then nothing the model reports reaches the window any more.
    model_->SetView(nullptr);
    model_->CloseQuery();
    // The list goes before the rows it shows: the model's end waits on the engine's last notices
    // and runs queued calls meanwhile, among them a thumbnail that would look up the gone rows.
    // Deleting the list joins its thumbnail thread and drops what it had queued.
    ListView1->setModel(nullptr);
    // The list model was made with this window as parent, but it is deleted explicitly here so it
    // goes before model_ rather than later with the window's children.
    delete listModel_;
    listModel_ = nullptr;
    model_.reset();
}

void TForm1::BuildToolbar() {
    auto* bar = new QToolBar(U("工具栏"), this);
    bar->setObjectName("ToolBar1");
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setIconSize(QSize(32, 32));
    addToolBar(Qt::TopToolBarArea, bar);

    // Each toolbar action gets a status hint, a tooltip equal to its caption, and a named button
    // that this window filters events for.
    auto action = [&](const char* name, const char* caption, const char* hint, QIcon icon) {
        auto* a = new QAction(icon, U(caption), this);
        a->setObjectName(name);
        a->setStatusTip(U(hint));
        a->setToolTip(U(caption));
        bar->addAction(a);
        // widgetForAction finds the button only after addAction has put the action on the bar.
        if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a))) {
            // The button's name is derived from the action's, e.g. "actAdd1" becomes
            // "ToolButtonAdd1".
            button->setObjectName(QString(name).replace("act", "ToolButton"));
            // The hint shows for a disabled button too, as the mouse moves over it.
            button->installEventFilter(this);
        }
        return a;
    };
    // InstantPopup makes the whole button open the menu; this must run after action() has placed
    // the action on the bar.
    auto dropDown = [&](QAction* a, QMenu* menu) {
        a->setMenu(menu);
        if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a)))
            button->setPopupMode(QToolButton::InstantPopup);
    };

    addMenu_ = new QMenu(this);
    addMenu_->setObjectName("PopupMenu1");
    actAddOne_ = addMenu_->addAction(U("添加一个视频文件"), this, &TForm1::btnAddOneClick);
    actAddOne_->setObjectName("actAddOne");
    actAddOne_->setShortcut(QKeySequence::Open);
    actAddMany_ = addMenu_->addAction(U("添加多个视频文件"), this, &TForm1::btnAddManyClick);
    actAddMany_->setObjectName("actAddMany");
    // The window also holds the action so its shortcut has a live widget even when no menu is
    // open.
    addAction(actAddOne_); // Ctrl+O works while the menu is closed

    actAdd_ = action("actAdd1", "添加", "添加要转换的视频音频文件", ToolbarIcon("list-add", "add"));
    dropDown(actAdd_, addMenu_);
    actRemove_ = action("actRemove1", "移除", "从列表中删除选中的文件",
                        ToolbarIcon("list-remove", "remove"));
    actClear_ = action("actClear1", "清空", "清空转换列表", ToolbarIcon("edit-clear", "clear"));
    bar->addSeparator();
    actStart_ =
        action("actStart1", "转换", "开始转换视频", ToolbarIcon("media-playback-start", "start"));
    actPause_ =
        action("actPause1", "暂停", "暂停视频转换", ToolbarIcon("media-playback-pause", "pause"));
    actStop_ =
        action("actStop1", "停止", "停止视频转换", ToolbarIcon("media-playback-stop", "stop"));
    bar->addSeparator();

    skinMenu_ = new QMenu(this);
    skinMenu_->setObjectName("PopupMenu2");
    // Without the hook the skin menu stays empty.
    if (hooks_.FillSkinMenu)
        hooks_.FillSkinMenu(skinMenu_, this);
    actSkin_ = action("actSkin1", "皮肤", "更换软件外观皮肤",
                      ToolbarIcon("preferences-desktop-theme", "skin"));
    dropDown(actSkin_, skinMenu_);

    helpMenu_ = new QMenu(this);
    helpMenu_->setObjectName("PopupMenu3");
    // The member pointer names one hook field, which is checked each time the item is triggered,
    // so an unset hook makes its item do nothing.
    auto helpItem = [&](const char* name, const char* caption,
                        std::function<void(QWidget*)> TMainWindowHooks::*hook) {
        QAction* a = helpMenu_->addAction(U(caption), this, [this, hook] {
            if (hooks_.*hook)
                (hooks_.*hook)(this);
        });
        a->setObjectName(name);
        return a;
    };
    QAction* help = helpItem("actHelpSystem", "帮助系统?", &TMainWindowHooks::OpenHelp);
    help->setShortcut(QKeySequence(Qt::Key_F1));
    addAction(help); // F1 anywhere in the window
    helpItem("actUpdate", "网上升级...", &TMainWindowHooks::ShowUpdate);
    helpMenu_->addSeparator();
    helpItem("actWebSite", "软件网站", &TMainWindowHooks::OpenWebSite);
    helpItem("actSupportMail", "作者联系信箱", &TMainWindowHooks::OpenSupportMail);
    helpMenu_->addSeparator();
    helpItem("actAbout", "关于软件", &TMainWindowHooks::ShowAbout);
    actHelp_ = action("actHelp1", "帮助", "软件帮助", ToolbarIcon("help-contents", "help"));
    dropDown(actHelp_, helpMenu_);

    // Our addition: the log pane, hidden at start, shown and hidden by a toggle.
    bar->addSeparator();
    actLog_ =
        action("actLog1", "日志", "显示或隐藏日志窗口", ToolbarIcon("utilities-log-viewer", "log"));
    // Being checkable gives the toggled signal that BuildLogPane connects to the pane's
    // visibility; the pane starts hidden and the action starts unchecked.
    actLog_->setCheckable(true);
    actLog_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));

    // Add, skin and help get no triggered handler: they only open their menus.
    connect(actRemove_, &QAction::triggered, this, &TForm1::btnRemoveClick);
    connect(actClear_, &QAction::triggered, this, &TForm1::btnClearClick);
    connect(actStart_, &QAction::triggered, this, &TForm1::btnStartClick);
    connect(actPause_, &QAction::triggered, this, &TForm1::btnPauseClick);
    connect(actStop_, &QAction::triggered, this, &TForm1::btnStopClick);
}

QWidget* TForm1::BuildListGroup(QWidget* parent) {
    auto* group = new QGroupBox(U("转换列表"), parent);
    group->setObjectName("GroupBox1");
    auto* layout = new QVBoxLayout(group);

    ListView1 = new QTableView(group);
    ListView1->setObjectName("ListView1");
    ListView1->setAccessibleName(U("转换列表"));
    // The model is set before the selection model is used, because the view creates its selection
    // model in setModel; a later setModel would replace that selection model and drop the
    // connection below.
    ListView1->setModel(listModel_);
    ListView1->setItemDelegate(new TProgressDelegate(ListView1));
    ListView1->setShowGrid(true);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With single selection, the model's remove, move and info actions each act on at most one
    // row.
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setWordWrap(false);
    ListView1->setTextElideMode(Qt::ElideLeft); // the file name is the end of the path
    ListView1->verticalHeader()->hide();
    ListView1->verticalHeader()->setDefaultSectionSize(24);
    QHeaderView* header = ListView1->horizontalHeader();
    header->setHighlightSections(false);
    // These are the start widths of the seven columns; column 1 then stretches to fill the rest,
    // so its 260 applies only until the first layout.
    const int widths[7] = {44, 260, 60, 64, 90, 120, 96};
    for (int c = 0; c < 7; ++c)
        header->resizeSection(c, widths[c]);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    // Drops arrive on the viewport, which this window's eventFilter watches.
    ListView1->viewport()->setAcceptDrops(true);
    ListView1->viewport()->installEventFilter(this);
    connect(ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TForm1::ListView1SelectionChanged);
    connect(ListView1, &QTableView::doubleClicked, this, &TForm1::ListView1DblClick);
    // Delete removes the selected row while the list has the focus.
    auto* remove = new QAction(U("移除"), ListView1);
    remove->setObjectName("actDeleteKey");
    remove->setShortcut(QKeySequence::Delete);
    // This limits Delete to the list and its children, so Delete in other widgets keeps its usual
    // meaning.
    remove->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    ListView1->addAction(remove);
    connect(remove, &QAction::triggered, this, [this] {
        const TWorkbenchControls& c = model_->Controls();
        // The shortcut does not follow any button's enabled state, so it checks the model's
        // control flags itself before removing.
        if (c.Remove || c.ListRemove)
            btnRemoveClick();
    });
    layout->addWidget(ListView1, 1);

    auto* buttons = new QHBoxLayout;
    listRemove_ = MakeButton("Button1", "移除", group);
    listMoveUp_ = MakeButton("Button2", "上移", group);
    listMoveDown_ = MakeButton("Button3", "下移", group);
    listClear_ = MakeButton("Button4", "清空", group);
    listInfo_ = MakeButton("Button5", "信息", group);
    for (QPushButton* b : {listRemove_, listMoveUp_, listMoveDown_, listClear_, listInfo_})
        buttons->addWidget(b);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(listRemove_, &QPushButton::clicked, this, &TForm1::btnRemoveClick);
    connect(listMoveUp_, &QPushButton::clicked, this, &TForm1::btnMoveUpClick);
    connect(listMoveDown_, &QPushButton::clicked, this, &TForm1::btnMoveDownClick);
    connect(listClear_, &QPushButton::clicked, this, &TForm1::btnClearClick);
    connect(listInfo_, &QPushButton::clicked, this, &TForm1::btnInfoClick);
    return group;
}

QWidget* TForm1::BuildSettingsGroup(QWidget* parent) {
    auto* group = new QGroupBox(U("设置"), parent);
    group->setObjectName("GroupBox2");
    auto* grid = new QGridLayout(group);

    // Read-only: the folder changes only through the browse button.
    outputDirEdit_ = new QLineEdit(QString::fromStdString(model_->OutputDir()), group);
    outputDirEdit_->setObjectName("Edit1");
    outputDirEdit_->setReadOnly(true);
    browse_ = MakeButton("Button6", "浏览...", group);
    openDir_ = MakeButton("Button7", "打开", group);
    grid->addWidget(MakeLabel("Label1", "输出文件存放目录：", outputDirEdit_, group), 0, 0);
    grid->addWidget(outputDirEdit_, 0, 1, 1, 3);
    auto* folderButtons = new QHBoxLayout;
    folderButtons->addWidget(browse_);
    folderButtons->addWidget(openDir_);
    grid->addLayout(folderButtons, 0, 4);
    connect(browse_, &QPushButton::clicked, this, &TForm1::btnBrowseClick);
    connect(openDir_, &QPushButton::clicked, this, &TForm1::btnOpenClick);

    const TRunSettings& run = model_->RunSettings();
    QStringList completionItems, overwriteItems, cpuItems, threadItems;
    for (const char* item : TRunSettings::kCompletionItems)
        completionItems << U(item);
    for (const char* item : TRunSettings::kOverwriteItems)
        overwriteItems << U(item);
    for (const char* item : TRunSettings::kCpuItems)
        cpuItems << U(item);
    // The thread-count combo has ten entries, items 0 to 9, with texts from TRunSettings.
    for (int k = 0; k < 10; ++k)
        threadItems << QString::fromStdString(TRunSettings::ThreadCountItemText(k));
    // Each combo opens on the model's stored index for its setting.
    completion_ = MakeCombo("ComboBox1", completionItems, run.CompletionAction, group);
    overwrite_ = MakeCombo("ComboBox2", overwriteItems, run.OverwriteMode, group);
    cpu_ = MakeCombo("ComboBox3", cpuItems, run.CpuPriority, group);
    threads_ = MakeCombo("ComboBox4", threadItems, run.ThreadCountItem, group);
    grid->addWidget(MakeLabel("Label2", "全部文件转换完毕后：", completion_, group), 1, 0);
    grid->addWidget(completion_, 1, 1);
    grid->addWidget(MakeLabel("Label3", "如果输出文件存在：", overwrite_, group), 1, 2);
    grid->addWidget(overwrite_, 1, 3);
    grid->addWidget(MakeLabel("Label4", "CPU占用率修改项目：", cpu_, group), 2, 0);
    grid->addWidget(cpu_, 2, 1);
    grid->addWidget(MakeLabel("Label5", "同时进行转换的文件个数：", threads_, group), 2, 2);
    grid->addWidget(threads_, 2, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    // The combos are connected only after their first index is set, so building them writes
    // nothing back; each later change stores the new index directly in the named field of the
    // model's run settings.
    auto bind = [this](QComboBox* combo, int TRunSettings::*field) {
        connect(combo, &QComboBox::currentIndexChanged, this,
                [this, field](int index) { model_->RunSettings().*field = index; });
    };
    bind(completion_, &TRunSettings::CompletionAction);
    bind(overwrite_, &TRunSettings::OverwriteMode);
    bind(cpu_, &TRunSettings::CpuPriority);
    bind(threads_, &TRunSettings::ThreadCountItem);
    return group;
}

QWidget* TForm1::BuildLogPane(QWidget* parent) {
    logPane_ = new QGroupBox(U("日志"), parent);
    logPane_->setObjectName("GroupBox3");
    auto* layout = new QVBoxLayout(logPane_);
    auto* levelRow = new QHBoxLayout;
    // Index 5 is only the combo's initial choice; the logger is not told of it, since the slot
    // below is connected afterwards.
    logLevel_ = MakeCombo(
        "ComboBox5", {"Quiet", "Panic", "Fatal", "Error", "Warning", "Info", "Verbose", "Debug"}, 5,
        logPane_);
    levelRow->addWidget(MakeLabel("Label6", "Log Level", logLevel_, logPane_));
    levelRow->addWidget(logLevel_);
    levelRow->addStretch(1);
    layout->addLayout(levelRow);
    Memo1 = new QPlainTextEdit(logPane_);
    Memo1->setObjectName("Memo1");
    Memo1->setAccessibleName(U("日志"));
    Memo1->setReadOnly(true);
    Memo1->setMaximumBlockCount(5000); // a long session must not grow the pane without bound
    Memo1->setMinimumHeight(120);
    layout->addWidget(Memo1);
    logPane_->hide();
    connect(logLevel_, &QComboBox::currentIndexChanged, this, [](int index) {
        if (TFFLogger* logger = TFFLogger::Instance())
            logger->SetLogLevel(static_cast<TLogLevel>(index));
    });
    connect(actLog_, &QAction::toggled, logPane_, &QWidget::setVisible);
    return logPane_;
}

void TForm1::AttachLogRouter() {
    TFFLogger* logger = TFFLogger::Instance();
    // Without a logger instance nothing is routed, and the pane shows only what LogLine writes.
    if (logger == nullptr)
        return;
    // The handler is set once and never taken back (workers read it without a lock); it runs on
    // the GUI thread and writes only while this window's pane exists.
    QPointer<QPlainTextEdit> pane(Memo1);
    logger->OnLog = [pane](const TFFBaseComponent*, uint32_t threadId, TLogLevel level,
                           const std::string& message) {
        // Each line reads as thread, level, then message: thread 7 at level 5 gives "#7.5: "
        // followed by the text.
        if (pane)
            pane->appendPlainText(QString("#%1.%2: %3")
                                      .arg(threadId)
                                      .arg(static_cast<int>(level))
                                      .arg(QString::fromStdString(message)));
    };
}
