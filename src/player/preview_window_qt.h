#pragma once

// The preview window of a running job (the window side of IPreviewWindow): a small stay-on-top
// tool window, centred on the screen, as large as the picture, captioned with the picture's time.
// Pressing the mouse on the picture drags the window. Closing it only marks it closed; the job
// then stops sending pictures.

#include "preview_window.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <atomic>

class TPreviewerWidget : public QWidget {
    Q_OBJECT
public:
    explicit TPreviewerWidget(std::atomic<bool>& closed);
    void SetPicture(const QImage& picture, const QString& caption);
    QImage Picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::atomic<bool>& closed_;
    QImage picture_;
    QPoint dragFrom_;
    bool dragging_ = false;
};

class TQtPreviewWindow : public IPreviewWindow {
public:
    TQtPreviewWindow();
    ~TQtPreviewWindow() override;
    bool ShowPicture(const TBitmap& bitmap, int frameNumber, int64_t timeUs) override;
    // The window once shown (GUI thread), for tests.
    TPreviewerWidget* Window() const { return window_; }

private:
    std::atomic<bool> closed_{false};
    QPointer<TPreviewerWidget> window_; // GUI thread
};

// Installs the factory through which jobs create their preview windows.
void InstallQtPreviewWindow();
