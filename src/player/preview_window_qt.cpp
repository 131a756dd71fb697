/*
 * Shows the pictures a running job sends in a floating Qt window. TQtPreviewWindow::ShowPicture
 * may run on a job thread. It copies the bitmap into a QImage there, then uses RunOnGuiThread to
 * create the TPreviewerWidget on first use and hand it each picture. Both classes share the
 * closed_ flag by reference: the widget sets it when the user closes it, and ShowPicture then
 * returns false and no longer touches the widget. The destructor deletes the widget on the GUI
 * thread.
 */
#include "preview_window_qt.h"

#include "main_thread_dispatcher.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>

namespace {

// Runs `call` on the GUI thread and waits for it: through the program's dispatcher when there is
// one (it keeps serving waits of the GUI thread), else as a blocking queued call.
void RunOnGuiThread(const std::function<void()>& call) {
    QCoreApplication* app = QCoreApplication::instance();
    // With no application, or when already on the GUI thread, the call runs directly.
    if (!app || QThread::currentThread() == app->thread()) {
        call();
        return;
    }
    if (IMainThreadDispatcher* d = MainThreadDispatcher()) {
        d->RunSync(call);
        return;
    }
    // The caller blocks until the GUI thread has run the call.
    QMetaObject::invokeMethod(app, call, Qt::BlockingQueuedConnection);
}

} // namespace

TPreviewerWidget::TPreviewerWidget(std::atomic<bool>& closed)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint),
      closed_(closed) {
    setObjectName("TPreviewer");
    setAccessibleName("预览窗口");
    // paintEvent draws the whole area, because the widget is sized to the picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPreviewerWidget::SetPicture(const QImage& picture, const QString& caption) {
    // Only the first picture centres and shows the window; later ones resize it if needed and
    // repaint it.
    const bool first = picture_.isNull();
    picture_ = picture;
    setWindowTitle(caption);
    if (size() != picture.size())
        setFixedSize(picture.size());
    if (first) {
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        show();
    }
    update();
}

void TPreviewerWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), picture_);
}

void TPreviewerWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragging_ = true;
        // Offset of the press from the frame's corner, so moving keeps the grabbed point under the
        // cursor.
        dragFrom_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    }
}

void TPreviewerWidget::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - dragFrom_);
}

void TPreviewerWidget::closeEvent(QCloseEvent* event) {
    closed_ = true;
    // Accepting hides the window; the object stays until the destructor deletes it.
    event->accept();
}

TQtPreviewWindow::TQtPreviewWindow() = default;

TQtPreviewWindow::~TQtPreviewWindow() {
    // The lambda holds its own guarded copy; if the widget is already gone, nothing is deleted.
    QPointer<TPreviewerWidget> window = window_;
    if (!window)
        return;
    RunOnGuiThread([window] { delete window.data(); });
}

bool TQtPreviewWindow::ShowPicture(const TBitmap& bitmap, int /*frameNumber*/, int64_t timeUs) {
    if (closed_)
        return false;
    // An empty bitmap is skipped but still reports the window as open.
    if (bitmap.Width() <= 0 || bitmap.Height() <= 0)
        return true;
    // A copy by value: the job's bitmap changes with its next picture.
    const QImage picture = QImage(bitmap.Bits(), bitmap.Width(), bitmap.Height(), bitmap.LineSize(),
                                  QImage::Format_BGR888)
                               .copy();
    const QString caption = QString::fromStdString(PreviewCaption(timeUs));
    RunOnGuiThread([this, picture, caption] {
        // Checked again on the GUI thread, since the user may have closed the window after the
        // first check.
        if (closed_)
            return;
        if (!window_)
            window_ = new TPreviewerWidget(closed_);
        window_->SetPicture(picture, caption);
    });
    // Read after the call, so a close handled during it is reported at once.
    return !closed_;
}

void InstallQtPreviewWindow() {
    // Each job gets its own TQtPreviewWindow, with its own widget and flag.
    SetPreviewWindowFactory([] { return std::make_unique<TQtPreviewWindow>(); });
}
