#pragma once

// The preview panel's picture (`Panel2`): a black widget that the player draws into through the
// video surface interface. The player calls it on its play thread; the widget keeps a reference to
// the latest picture and paints it on the GUI thread, scaled into the place the player chose.

#include "av_ptr.h"
#include "video_surface.h"

#include <QImage>
#include <QWidget>

#include <atomic>
#include <functional>
#include <mutex>

class TVideoSurfaceWidget : public QWidget, public IVideoSurface {
    Q_OBJECT
public:
    explicit TVideoSurfaceWidget(QWidget* parent = nullptr);
    ~TVideoSurfaceWidget() override;

    void ClientSize(int& width, int& height) const override;
    void ShowPicture(const AVFrame* frame, const TSurfaceRect& place) override;
    void ShowBitmap(const TBitmap& bitmap) override;
    void Clear() override;

    // Called (GUI thread) when the widget changed size or must be painted again.
    std::function<void()> OnResized;
    std::function<void()> OnExposed;

    // The picture as painted last (tests look at it).
    QImage Rendered() const;
    bool HasPicture() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void RequestPaint();

    std::atomic<int> width_{0};
    std::atomic<int> height_{0};
    mutable std::mutex mutex_;
    avp::FramePtr frame_; // guarded by mutex_, like the three below
    TSurfaceRect place_;
    QImage bitmap_;
    bool showsBitmap_ = false;
    avp::SwsPtr scaler_; // GUI thread
    QImage scaled_;      // GUI thread
};
