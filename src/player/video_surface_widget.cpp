/*
 * Gives the player a widget it can draw into from its play thread while all painting happens on
 * the GUI thread. ShowPicture, ShowBitmap and Clear only swap what is held under mutex_ and queue
 * an update(). paintEvent then copies the held picture out under the same lock and scales it
 * outside the lock. The size the player asks for through ClientSize comes from atomics that
 * resizeEvent writes, so no lock is needed for it.
 */
#include "video_surface_widget.h"

#include <QMetaObject>
#include <QPainter>
#include <QResizeEvent>

TVideoSurfaceWidget::TVideoSurfaceWidget(QWidget* parent) : QWidget(parent) {
    setObjectName("Panel2");
    setAccessibleName("预览画面");
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(160, 120);
}

TVideoSurfaceWidget::~TVideoSurfaceWidget() = default;

// Read from the play thread. The values are whatever resizeEvent stored last, and stay 0 × 0 until
// the first resize.
void TVideoSurfaceWidget::ClientSize(int& width, int& height) const {
    width = width_.load();
    height = height_.load();
}

void TVideoSurfaceWidget::RequestPaint() {
    // Crosses from the play thread to the GUI thread without waiting: a queued update.
    QMetaObject::invokeMethod(
        this, [this] { update(); }, Qt::QueuedConnection);
}

// The clone is made before taking the lock, so the lock is held only for the swap. Replacing
// frame_ drops the widget's reference to the previous picture.
void TVideoSurfaceWidget::ShowPicture(const AVFrame* frame, const TSurfaceRect& place) {
    avp::FramePtr ref(av_frame_clone(frame));
    {
        std::lock_guard lk(mutex_);
        frame_ = std::move(ref);
        place_ = place;
        showsBitmap_ = false;
    }
    RequestPaint();
}

// The first QImage only wraps the bitmap's bytes. copy() makes an image that owns its pixels, so
// the caller may reuse the bitmap as soon as this returns.
void TVideoSurfaceWidget::ShowBitmap(const TBitmap& bitmap) {
    QImage copy(bitmap.Bits(), bitmap.Width(), bitmap.Height(), bitmap.LineSize(),
                QImage::Format_BGR888);
    QImage owned = copy.copy();
    {
        std::lock_guard lk(mutex_);
        bitmap_ = std::move(owned);
        showsBitmap_ = true;
        frame_.reset();
    }
    RequestPaint();
}

void TVideoSurfaceWidget::Clear() {
    {
        std::lock_guard lk(mutex_);
        frame_.reset();
        bitmap_ = QImage();
        showsBitmap_ = false;
    }
    RequestPaint();
}

bool TVideoSurfaceWidget::HasPicture() const {
    std::lock_guard lk(mutex_);
    return frame_ != nullptr || showsBitmap_;
}

QImage TVideoSurfaceWidget::Rendered() const {
    return const_cast<TVideoSurfaceWidget*>(this)->grab().toImage();
}

// Runs on the GUI thread. The lock is held only while the held picture is copied out. A bitmap is
// drawn unscaled at the top left. A frame is scaled with scaler_ into scaled_, and both are reused
// while the size stays the same.
void TVideoSurfaceWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    avp::FramePtr frame;
    TSurfaceRect place;
    QImage bitmap;
    {
        std::lock_guard lk(mutex_);
        if (showsBitmap_)
            bitmap = bitmap_;
        else if (frame_)
            frame.reset(av_frame_clone(frame_.get()));
        place = place_;
    }
    if (!bitmap.isNull()) {
        painter.drawImage(QPoint(0, 0), bitmap);
        return;
    }
    if (!frame || place.width <= 0 || place.height <= 0)
        return;
    // One pass from YUV to the screen's format at the size on screen.
    if (scaled_.width() != place.width || scaled_.height() != place.height)
        scaled_ = QImage(place.width, place.height, QImage::Format_RGB32);
    // sws_getCachedContext returns the given context when its parameters still match and otherwise
    // frees it and makes a new one. That is why ownership is released into the call and taken back
    // from its result.
    scaler_.reset(sws_getCachedContext(
        scaler_.release(), frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
        place.width, place.height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler_)
        return;
    uint8_t* dst[4] = {scaled_.bits(), nullptr, nullptr, nullptr};
    int dstStride[4] = {static_cast<int>(scaled_.bytesPerLine()), 0, 0, 0};
    sws_scale(scaler_.get(), frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    painter.drawImage(QPoint(place.x, place.y), scaled_);
}

// The atomics are updated before OnResized runs, so a handler that asks for ClientSize already
// sees the new size.
void TVideoSurfaceWidget::resizeEvent(QResizeEvent* event) {
    width_ = event->size().width();
    height_ = event->size().height();
    QWidget::resizeEvent(event);
    if (OnResized)
        OnResized();
}
