#pragma once

// The small preview window of a job. The window layer implements it and installs a factory; the
// job creates its window on the first preview picture and frees it when the preview is switched
// off, the user closed the window, or the job is closed.

#include "bgr_bitmap.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class IPreviewWindow {
public:
    virtual ~IPreviewWindow() = default;
    // Shows the picture with its time as the caption (PreviewCaption()). Called in the job's
    // thread; an implementation hands the drawing to the main thread and waits for it. False once
    // the user has closed the window: the job then stops sending pictures.
    virtual bool ShowPicture(const TBitmap& bitmap, int frameNumber, int64_t timeUs) = 0;
};

using TPreviewWindowFactory = std::function<std::unique_ptr<IPreviewWindow>()>;

// The process-wide factory (empty: no preview window can be shown).
void SetPreviewWindowFactory(TPreviewWindowFactory factory);
std::unique_ptr<IPreviewWindow> CreatePreviewWindow();

// The caption of a picture time: "hh:mm:ss.mmm", "N/A" when the time is missing (AV_NOPTS_VALUE).
std::string PreviewCaption(int64_t timeUs);
