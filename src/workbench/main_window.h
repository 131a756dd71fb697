#pragma once

#include "main_window_hooks.h"
#include "workbench_model.h"
#include "workbench_ui.h"

#include <QMainWindow>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTimer;
class QToolButton;
class QWidget;
class TJobListModel;

// The main window "KaleonDAT格式转换器": a view over the workbench model (job list, adding,
// list editing, run control). It shows the model, hands the user's actions to it and answers its
// dialogs; every rule is the model's. The windows of other folders (catalogue, option and
// information windows, preview panel, skins, help) come in through the hooks.
class TForm1 : public QMainWindow,
               public IWorkbenchUi,
               public IWorkbenchPlatform,
               public IWorkbenchView {
    Q_OBJECT
public:
    explicit TForm1(TMainWindowHooks hooks, QWidget* parent = nullptr);
    ~TForm1() override;

    TWorkbenchModel& Model() { return *model_; }
    TJobListModel& ListModel() { return *listModel_; }

    // Files named on the command line or dropped on the list, added as "添加多个视频文件" adds
    // its files (one catalogue choice for all) in the order given. Paths that are not files are
    // left out with a line in the log pane.
    void AddGivenFiles(const QStringList& files);

    // ---- IWorkbenchUi ------------------------------------------------------------------------
    std::optional<std::string> ChooseOneFile() override;
    std::optional<std::vector<std::string>> ChooseManyFiles() override;
    bool ShowCatalog(const TCatalogRequest& request) override;
    void ShowMessage(const TUserMessage& message, TMessageIcon icon) override;
    bool Confirm(const TUserMessage& question) override;
    void LogLine(const std::string& line) override;
    void ClearLog() override;
    void StartPreview(const std::string& file) override;
    void StopPreview() override;

    // ---- IWorkbenchPlatform ------------------------------------------------------------------
    void OpenFolder(const std::string& folder) override;
    void PowerOff() override;

    // ---- IWorkbenchView ----------------------------------------------------------------------
    void RowChanged(int row) override;
    void ListChanged() override;
    void ControlsChanged() override;
    void RunEnded(int converted, int failed) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildToolbar();
    QWidget* BuildListGroup(QWidget* parent);
    QWidget* BuildSettingsGroup(QWidget* parent);
    QWidget* BuildLogPane(QWidget* parent);
    void AttachLogRouter();

    // The user's actions, each handed to the model, then the view brought up to date.
    void btnAddOneClick();
    void btnAddManyClick();
    void btnRemoveClick();
    void btnClearClick();
    void btnMoveUpClick();
    void btnMoveDownClick();
    void btnInfoClick();
    void btnStartClick();
    void btnPauseClick();
    void btnStopClick();
    void btnBrowseClick();
    void btnOpenClick();
    void ListView1SelectionChanged();
    void ListView1DblClick(const QModelIndex& index);

    // The view's selection and focus as the model has them.
    void SyncSelection(bool focus);
    void ApplyControls();
    void RestoreWindowGeometry();
    void SaveWindowGeometry();

    TMainWindowHooks hooks_;
    std::unique_ptr<TWorkbenchModel> model_;
    TJobListModel* listModel_ = nullptr;
    bool syncing_ = false; // set while the view's selection is set from the model
    bool closed_ = false;

    QAction* actAdd_ = nullptr;
    QAction* actAddOne_ = nullptr;
    QAction* actAddMany_ = nullptr;
    QAction* actRemove_ = nullptr;
    QAction* actClear_ = nullptr;
    QAction* actStart_ = nullptr;
    QAction* actPause_ = nullptr;
    QAction* actStop_ = nullptr;
    QAction* actSkin_ = nullptr;
    QAction* actHelp_ = nullptr;
    QAction* actLog_ = nullptr;
    QMenu* addMenu_ = nullptr;
    QMenu* skinMenu_ = nullptr;
    QMenu* helpMenu_ = nullptr;

    QTableView* ListView1 = nullptr;
    QPushButton* listRemove_ = nullptr;
    QPushButton* listMoveUp_ = nullptr;
    QPushButton* listMoveDown_ = nullptr;
    QPushButton* listClear_ = nullptr;
    QPushButton* listInfo_ = nullptr;

    QLineEdit* outputDirEdit_ = nullptr;
    QPushButton* browse_ = nullptr;
    QPushButton* openDir_ = nullptr;
    QComboBox* completion_ = nullptr;
    QComboBox* overwrite_ = nullptr;
    QComboBox* cpu_ = nullptr;
    QComboBox* threads_ = nullptr;

    QWidget* logPane_ = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QComboBox* logLevel_ = nullptr;

    // ---- beyond the list: the saved queue, the time left and the end-of-run notification
    // (main_window_extras.cpp).
    void SetUpExtras();
    void UpdateTimeLeft();
    QLabel* timeLeft_ = nullptr;
    QTimer* timeLeftTimer_ = nullptr;
};
