// The job's side of the frame hooks: the `vhook` option, the preview flags, and the preview of
// encoded pictures.

#include "custom_ffmpeg.h"

bool TCustomFFmpeg::AddFrameHook(const std::string& moduleAndArgs) {
    return hooks_.AddModule(moduleAndArgs);
}

void TCustomFFmpeg::SetHookFlags(int flags) {
    hooks_.SetFlags(flags);
}

int TCustomFFmpeg::HookFlags() const {
    return hooks_.Flags();
}

void TCustomFFmpeg::CloseFrameHooks() {
    hooks_.Close();
    vstatsFile_.reset();
}

// `picture` was just sent to the encoder of `ost`; its time is in the encoder's time base.
void TCustomFFmpeg::PreviewEncoded(const TOutputStream& ost, const AVFrame* picture) {
    if (hooks_.Flags() == 0)
        return;
    const int64_t timeUs = picture->pts == AV_NOPTS_VALUE
                               ? AV_NOPTS_VALUE
                               : av_rescale_q(picture->pts, ost.Enc->time_base, AV_TIME_BASE_Q);
    TFrameHooks::TPreviewBitmap callback;
    if (OnPreviewBitmap)
        callback = [this](TBitmap* bitmap, int64_t us, int frameNumber) {
            OnPreviewBitmap(this, bitmap, us, frameNumber);
        };
    hooks_.Preview(picture, timeUs, callback, PreviewInterval);
}
