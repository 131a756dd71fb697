// What the main window's controls do (each hands the action to the model and brings the view up
// to date), the model's dialogs and panes as the window answers them, drag-and-drop, closing and
// the remembered geometry.

#include "main_window.h"

#include "desktop_opener.h"
#include "job_list_model.h"
#include "settings_file.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>

namespace {

// The section and key under which the window geometry is kept in the system settings file;
// RestoreWindowGeometry and SaveWindowGeometry must name the same pair.
constexpr const char* kGeometrySection = "MainWindow";
constexpr const char* kGeometryKey = "Geometry";

// QString::fromStdString reads the bytes as UTF-8, so the model's texts, Chinese captions
// included, reach Qt unchanged.
QString U(const std::string& text) {
    return QString::fromStdString(text);
}

// The local files of a drop, in the order given; empty when the drop carries none.
QStringList DroppedFiles(const QMimeData* data) {
    // Links that are not local files are skipped rather than refusing the drop: a drop of one
    // local file and one web link gives a list of one.
    QStringList files;
    if (data == nullptr || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    return files;
}

} // namespace

// ---- the user's actions ---------------------------------------------------------------------

void TForm1::btnAddOneClick() {
    // The model's Add flag is checked here as well as through the disabled actions, so a call made
    // while adding is unavailable does nothing.
    if (!model_->Controls().Add)
        return;
    model_->AddOneFile();
    // The view's selection is brought to the model's selected row, and the list takes the keyboard
    // focus.
    SyncSelection(true);
}

void TForm1::btnAddManyClick() {
    if (!model_->Controls().Add)
        return;
    model_->AddManyFiles();
    SyncSelection(true);
}

// Takes the files of a drop or of the command line, unlike the two buttons that let the model open
// its own dialogs.
void TForm1::AddGivenFiles(const QStringList& files) {
    if (!model_->Controls().Add)
        return;
    std::vector<std::string> usable;
    for (const QString& file : files) {
        const QFileInfo info(file);
        // The dialogs only ever give existing files; a command line or a drop can name a folder
        // or nothing at all, which would end the walk of the whole batch.
        if (!info.isFile() || !info.isReadable()) {
            LogLine("");
            LogLine("***无法读取的文件: " + file.toStdString());
            LogLine("");
            continue;
        }
        // Relative names are resolved against the current folder: "clip.mpg" given in /home/u
        // reaches the model as "/home/u/clip.mpg".
        usable.push_back(info.absoluteFilePath().toStdString());
    }
    // When every file was refused, the model is not called at all, so it never sees an empty
    // batch.
    if (usable.empty())
        return;
    model_->AddGivenFiles(usable);
    SyncSelection(true);
}

void TForm1::btnRemoveClick() {
    model_->RemoveSelected();
    // After removing or clearing, the selection is brought up to date but the focus stays where it
    // is.
    SyncSelection(false);
}

void TForm1::btnClearClick() {
    model_->ClearList();
    SyncSelection(false);
}

void TForm1::btnMoveUpClick() {
    model_->MoveUp();
    SyncSelection(true);
}

void TForm1::btnMoveDownClick() {
    model_->MoveDown();
    SyncSelection(true);
}

void TForm1::btnInfoClick() {
    // SelectedRow gives -1 when nothing is selected; the bounds check also covers a row past the
    // end of the list.
    const int row = model_->SelectedRow();
    if (row < 0 || row >= model_->RowCount() || !hooks_.ShowFileInfo)
        return;
    hooks_.ShowFileInfo(this, model_->Rows()[static_cast<size_t>(row)].SourceFile);
}

void TForm1::ListView1DblClick(const QModelIndex& index) {
    // The row is checked against the model, not only the table, before it indexes Rows().
    if (!index.isValid() || !hooks_.ShowFileInfo || index.row() >= model_->RowCount())
        return;
    hooks_.ShowFileInfo(this, model_->Rows()[static_cast<size_t>(index.row())].SourceFile);
}

void TForm1::btnStartClick() {
    model_->StartClick();
}

void TForm1::btnPauseClick() {
    model_->PauseClick();
}

void TForm1::btnStopClick() {
    model_->StopClick();
}

void TForm1::btnBrowseClick() {
    if (!hooks_.ChooseFolder)
        return;
    const std::optional<std::string> folder =
        hooks_.ChooseFolder(this, "选择输出文件存放目录", model_->OutputDir());
    if (!folder)
        return;
    // The edit box and the model both take the chosen folder; a cancelled dialog leaves both
    // unchanged.
    outputDirEdit_->setText(U(*folder));
    model_->SetOutputDir(*folder);
}

void TForm1::btnOpenClick() {
    // Opens the folder as the edit box shows it.
    OpenFolder(outputDirEdit_->text().toStdString());
}

void TForm1::ListView1SelectionChanged() {
    // syncing_ is raised by SyncSelection and ListChanged, so a selection made by code is not sent
    // back to the model.
    if (syncing_)
        return;
    const QModelIndexList rows = ListView1->selectionModel()->selectedRows();
    // Only the first selected row is passed on; an empty selection becomes -1.
    model_->SelectRow(rows.isEmpty() ? -1 : rows.first().row());
}

void TForm1::SyncSelection(bool focus) {
    // Raised around the code's own selection change, so that ListView1SelectionChanged ignores it.
    syncing_ = true;
    const int row = model_->SelectedRow();
    // A model row the table does not yet hold clears the view's selection instead of indexing past
    // the table.
    if (row >= 0 && row < listModel_->rowCount()) {
        const QModelIndex index = listModel_->index(row, 0);
        ListView1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                QItemSelectionModel::Rows);
        ListView1->scrollTo(index);
        if (focus)
            ListView1->setFocus();
    } else {
        ListView1->selectionModel()->clearSelection();
    }
    syncing_ = false;
}

void TForm1::ApplyControls() {
    const TWorkbenchControls& c = model_->Controls();
    // The single Add flag enables all three add actions.
    actAdd_->setEnabled(c.Add);
    actAddOne_->setEnabled(c.Add);
    actAddMany_->setEnabled(c.Add);
    actRemove_->setEnabled(c.Remove);
    actClear_->setEnabled(c.Clear);
    actStart_->setEnabled(c.Start);
    actPause_->setEnabled(c.Pause);
    actStop_->setEnabled(c.Stop);
    // The list group's unavailable buttons are disabled, so that they also report it.
    listRemove_->setEnabled(c.ListRemove);
    listMoveUp_->setEnabled(c.ListMoveUp);
    listMoveDown_->setEnabled(c.ListMoveDown);
    listClear_->setEnabled(c.ListClear);
    browse_->setEnabled(c.Browse);
    // The Browse flag also enables the overwrite, CPU and threads settings, so these output
    // options are always enabled or disabled together.
    overwrite_->setEnabled(c.Browse);
    cpu_->setEnabled(c.Browse);
    threads_->setEnabled(c.Browse);
    completion_->setEnabled(c.Completion);
}

// ---- the model's dialogs and panes ----------------------------------------------------------

std::optional<std::string> TForm1::ChooseOneFile() {
    // An unset hook answers like a cancelled dialog.
    return hooks_.ChooseOneFile ? hooks_.ChooseOneFile(this) : std::nullopt;
}

std::optional<std::vector<std::string>> TForm1::ChooseManyFiles() {
    return hooks_.ChooseManyFiles ? hooks_.ChooseManyFiles(this) : std::nullopt;
}

bool TForm1::ShowCatalog(const TCatalogRequest& request) {
    // An unset hook answers like a catalogue the user cancelled.
    return hooks_.ShowCatalog ? hooks_.ShowCatalog(this, request) : false;
}

void TForm1::ShowMessage(const TUserMessage& message, TMessageIcon icon) {
    // Only two icons are used: a warning for miWarning, and information for every other kind.
    QMessageBox box(icon == TMessageIcon::miWarning ? QMessageBox::Warning
                                                    : QMessageBox::Information,
                    U(message.Caption), U(message.Text), QMessageBox::Ok, this);
    box.setObjectName("MessageBox");
    box.exec();
}

bool TForm1::Confirm(const TUserMessage& question) {
    QMessageBox box(QMessageBox::Information, U(question.Caption), U(question.Text),
                    QMessageBox::Ok | QMessageBox::Cancel, this);
    box.setObjectName("MessageBox");
    // Only Ok counts as consent; Cancel, Escape or closing the box all give false.
    return box.exec() == QMessageBox::Ok;
}

void TForm1::LogLine(const std::string& line) {
    Memo1->appendPlainText(U(line));
}

void TForm1::ClearLog() {
    Memo1->clear();
}

void TForm1::StartPreview(const std::string& file) {
    if (hooks_.StartPreview)
        hooks_.StartPreview(file);
}

void TForm1::StopPreview() {
    if (hooks_.StopPreview)
        hooks_.StopPreview();
}

void TForm1::OpenFolder(const std::string& folder) {
    DesktopOpener().Open(folder);
}

void TForm1::PowerOff() {
    if (hooks_.PowerOff)
        hooks_.PowerOff();
}

// ---- the model's changes --------------------------------------------------------------------

void TForm1::RowChanged(int row) {
    listModel_->MarkRow(row);
}

void TForm1::ListChanged() {
    // Resetting the table drops the view's selection: that is not the user's selection change.
    syncing_ = true;
    listModel_->Rebuild();
    syncing_ = false;
    // After the rebuild, the model's selection is applied to the view again without moving the
    // focus.
    SyncSelection(false);
}

void TForm1::ControlsChanged() {
    ApplyControls();
    // The time-left label is refreshed as well; UpdateTimeLeft starts or stops its timer according
    // to whether a run is in progress.
    UpdateTimeLeft();
}

// ---- window events --------------------------------------------------------------------------

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // On hover, a tool button's action status tip goes to the status bar. Returning false lets the
    // button handle the enter and leave events itself.
    if (auto* button = qobject_cast<QToolButton*>(watched)) {
        if (event->type() == QEvent::Enter && button->defaultAction() != nullptr)
            statusBar()->showMessage(button->defaultAction()->statusTip());
        else if (event->type() == QEvent::Leave)
            statusBar()->clearMessage();
        return false;
    }
    // For an item view, drag events arrive at its viewport, so the filter watches the viewport and
    // not the table.
    if (watched == ListView1->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDropEvent*>(event);
            // Each enter and move event parses the drop's data again; a drag is refused while
            // adding is unavailable or when it carries no local file.
            if (model_->Controls().Add && !DroppedFiles(drag->mimeData()).isEmpty()) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            // The event is consumed, so the table's own drag handling never runs.
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QStringList files = DroppedFiles(drop->mimeData());
            if (files.isEmpty() || !model_->Controls().Add) {
                drop->ignore();
                return true;
            }
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            // The catalogue is modal: it opens once the drag-and-drop has finished.
            QMetaObject::invokeMethod(
                this, [this, files] { AddGivenFiles(files); }, Qt::QueuedConnection);
            return true;
        }
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::closeEvent(QCloseEvent* event) {
    // closed_ makes a second close event skip the shutdown, which has already run.
    if (!closed_) {
        closed_ = true;
        SaveWindowGeometry();
        // Handlers detached, then the run stopped with waiting; the close is never refused.
        model_->SetView(nullptr);
        model_->CloseQuery();
        StopPreview();
    }
    event->accept();
}

void TForm1::RestoreWindowGeometry() {
    const TIniFile ini = settings::SystemIni();
    const std::string saved = settings::ReadValue(ini, kGeometrySection, kGeometryKey);
    // An empty value means nothing was saved, and the default geometry stays. The geometry is
    // stored as Base64 so the settings file holds only text.
    if (!saved.empty())
        restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(saved)));
}

void TForm1::SaveWindowGeometry() {
    TIniFile ini = settings::SystemIni();
    settings::WriteValue(ini, kGeometrySection, kGeometryKey,
                         saveGeometry().toBase64().toStdString());
}
