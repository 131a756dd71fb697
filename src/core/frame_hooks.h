#pragma once

// What lets code outside the core see a job's pictures: deinterlacing into the hook buffer, the
// custom hook (a bitmap the owner may draw on), frame-hook modules (hook_modules.h), and the
// preview of encoded pictures (a bitmap callback or the preview window).
//
// Threads: everything here runs in the job's run thread, except SetFlags()/Flags(), which the
// owner calls from any thread under the process-wide flag lock.

#include "av_ptr.h"
#include "frame_to_bitmap.h"
#include "hook_modules.h"
#include "preview_window.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class TFFBaseComponent;

// Bits of the hook flags word.
constexpr int kHookFlagPreviewWindow = 1;
constexpr int kHookFlagPreviewBitmap = 2;

class TFrameHooks {
public:
    // The custom hook: the bitmap may be drawn on; `update` false leaves the picture as it was,
    // `stopHook` true ends hooking for the rest of the job.
    using TCustomHook = std::function<void(TBitmap* bitmap, bool& stopHook, bool& update,
                                           int64_t timeUs, int frameNumber)>;
    using TPreviewBitmap = std::function<void(TBitmap* bitmap, int64_t timeUs, int frameNumber)>;

    explicit TFrameHooks(const TFFBaseComponent* sender) : sender_(sender) {}
    ~TFrameHooks() { Close(); }
    TFrameHooks(const TFrameHooks&) = delete;
    TFrameHooks& operator=(const TFrameHooks&) = delete;

    // ---- the `vhook` option (caller's thread, before the run)
    bool AddModule(const std::string& moduleAndArgs) { return modules_.Add(moduleAndArgs); }
    bool ModulesInUse() const { return modules_.InUse() && !stopped_; }

    // ---- the run thread
    // Before a decoded picture of an input stream reaches any output stream. Returns the picture
    // the outputs take: the hook buffer when it was copied there, else `frame` itself.
    AVFrame* PreProcess(AVFrame* frame, int64_t timeUs, bool deinterlace, const TCustomHook& hook);
    // After a picture was encoded: at most one preview per `intervalUs`.
    void Preview(const AVFrame* picture, int64_t timeUs, const TPreviewBitmap& bitmapCallback,
                 int64_t intervalUs);
    // Decoded pictures so far.
    int FrameNumber() const { return frameNumber_; }
    // True once a hook asked to stop or failed.
    bool Stopped() const { return stopped_; }

    // ---- any thread
    void SetFlags(int flags);
    int Flags() const;

    // Releases the modules, frees the buffers, converters and the preview window; the run
    // state starts again.
    void Close();

private:
    bool CopyIntoHookBuffer(const AVFrame* frame, bool deinterlace);
    void RunCustomHook(int64_t timeUs, const TCustomHook& hook);
    void ShowInWindow(const AVFrame* picture, int64_t timeUs, int& clear);

    const TFFBaseComponent* sender_;
    THookModules modules_;
    avp::FramePtr hookBuffer_;
    TFrameToBitmap hookConverter_;
    TFrameToBitmap previewConverter_;
    std::unique_ptr<IPreviewWindow> window_;
    int frameNumber_ = 0;
    bool stopped_ = false;
    int64_t lastPreviewUs_ = 0;
    int flags_ = 0; // guarded by the process-wide flag lock
};

// The flag lock shared by all jobs of the process.
std::mutex& HookFlagLock();
