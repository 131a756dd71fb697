// The output side: the refresh thread and the refresh step that decides which queued picture to
// show and when (dropping late ones), the placement of the picture in the surface, subtitle
// blending, the waveform for files without video, and the frame hook.

#include "ff_logger.h"
#include "pipeline.h"

extern "C" {
#include <libavutil/time.h>
}

#include <chrono>
#include <climits>
#include <cmath>

// Posts refresh events to the play thread's event queue until abort is requested. Because of the
// exchange, at most one event is outstanding: a new one is posted only after refreshPending has
// gone back to false. With an audio stream and a nonzero showMode the period is player->RDFTSpeed
// milliseconds, otherwise 5 ms. The max stops a zero or negative speed from looping without
// sleeping.
void TPipeline::RefreshThread() {
    while (!abortRequest) {
        if (!refreshPending.exchange(true))
            events().Push(peRefresh);
        const int ms = (audioStream >= 0 && showMode != 0) ? player->RDFTSpeed : 5;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(ms, 1)));
    }
}

// Frees the read slot. Play thread.
void TPipeline::DropReadPicture() {
    std::lock_guard lk(pictqMutex);
    if (pictqSize == 0)
        return;
    // The read index wraps around the kPictureQueueSize slots. notify_all wakes any thread waiting
    // on pictqCond for the count to fall.
    pictqRindex = (pictqRindex + 1) % kPictureQueueSize;
    --pictqSize;
    pictqCond.notify_all();
}

// One refresh step on the play thread. Each pass of the loop looks at the picture in the read
// slot. A picture that is late is dropped and the next one is tried. When advance is false, each
// path that shows no new picture repaints the current one instead.
void TPipeline::Refresh(bool advance) {
    if (videoSt) {
        bool dropped = false;
        bool shown = false;
        for (;;) {
            int queued;
            {
                std::lock_guard lk(pictqMutex);
                queued = pictqSize;
            }
            // The queued pictures counted above are all discarded; the flag itself is left as it
            // is here.
            if (dropUntilFlushed) {
                // Pictures decoded before a seek never reach the screen.
                pictureDisplayedSinceFlush = false;
                while (queued-- > 0)
                    DropReadPicture();
                if (!advance)
                    Display();
                break;
            }
            if (queued == 0) {
                if (!advance)
                    Display();
                break;
            }
            TPicture& vp = pictq[pictqRindex];
            if (paused) {
                // Paused: only the first picture after opening or seeking is put on screen.
                if (!pictureDisplayedSinceFlush) {
                    // The drift is stored as pts minus the current time. For example, pts 12.0
                    // shown at time 100.0 gives -88.0.
                    videoCurrentPts = vp.pts;
                    videoCurrentPtsDrift = vp.pts - NowSeconds();
                    videoCurrentPos = vp.pos;
                    ShowPicture(vp);
                    DropReadPicture();
                    shown = true;
                } else if (!advance) {
                    Display();
                }
                break;
            }
            const double time = NowSeconds();
            // The picture is not due yet. The step ends before the position update, and a later
            // refresh tries again.
            if (time < vp.targetClock) {
                if (!advance)
                    Display();
                return;
            }
            videoCurrentPts = vp.pts;
            videoCurrentPtsDrift = vp.pts - time;
            videoCurrentPos = vp.pos;
            double nextTarget;
            {
                std::lock_guard lk(pictqMutex);
                // With only one picture queued, the next target is extrapolated. For example,
                // targetClock 10.00, pts 4.00 and VideoClock 4.04 give 10.04.
                nextTarget = pictqSize > 1
                                 ? pictq[(pictqRindex + 1) % kPictureQueueSize].targetClock
                                 : vp.targetClock + VideoClock() - vp.pts;
            }
            // Dropping happens only when the picture is already past the next picture's target,
            // and never for capture devices. skipFrames grows by 5% for each such picture (1.0,
            // 1.05, 1.1025). The picture is dropped only if another one is queued or it is more
            // than 0.5 s late. For example, time 10.7 with next target 10.1 and one picture queued
            // is dropped, because 10.7 > 10.6. Otherwise it is shown late.
            if (player->FrameDrop != 0 && time > nextTarget && !captureDevice) {
                skipFrames = static_cast<float>(skipFrames * 1.05);
                if (queued > 1 || time > nextTarget + 0.5) {
                    DropReadPicture();
                    dropped = true;
                    player->RecordDropped();
                    continue;
                }
            }
            ShowPicture(vp);
            DropReadPicture();
            shown = true;
            break;
        }
        // After any drop the step ends without a position update. The same happens when advancing
        // showed nothing and no picture has been on screen since the flush.
        if (dropped || (!shown && advance && !pictureDisplayedSinceFlush))
            return;
        player->PositionUpdate();
    } else if (audioSt) {
        Display();
        player->PositionUpdate();
    }
}

// Puts the picture of `vp` on screen: subtitles that are due are blended in, and it becomes the
// picture on display. Play thread.
void TPipeline::ShowPicture(TPicture& vp) {
    if (subtitleSt) {
        std::unique_lock lk(subpqMutex);
        // After a subtitle stream change, every queued subtitle is freed and nothing is blended
        // into this picture.
        if (subtitleStreamChanged) {
            while (subpqSize > 0) {
                avsubtitle_free(&subpq[subpqRindex].sub);
                subpqRindex = (subpqRindex + 1) % kSubtitleQueueSize;
                --subpqSize;
            }
            subtitleStreamChanged = false;
            subpqCond.notify_all();
        } else {
            // A subtitle's display times are milliseconds counted from its pts. For example, pts
            // 10 with end_display_time 3000 is removed once vp.pts passes 13. It is also removed
            // once the next queued subtitle's start has passed.
            while (subpqSize > 0) {
                TSubtitlePicture& sp = subpq[subpqRindex];
                TSubtitlePicture* next =
                    subpqSize > 1 ? &subpq[(subpqRindex + 1) % kSubtitleQueueSize] : nullptr;
                const bool ended = vp.pts > sp.pts + sp.sub.end_display_time / 1000.0;
                const bool replaced =
                    next && vp.pts > next->pts + next->sub.start_display_time / 1000.0;
                if (!ended && !replaced)
                    break;
                avsubtitle_free(&sp.sub);
                subpqRindex = (subpqRindex + 1) % kSubtitleQueueSize;
                --subpqSize;
                subpqCond.notify_all();
            }
            if (subpqSize > 0) {
                TSubtitlePicture& sp = subpq[subpqRindex];
                // av_frame_make_writable gives the frame its own buffer when the buffer is shared,
                // so a picture the surface still references is not changed. If it fails, blending
                // is skipped.
                if (vp.pts >= sp.pts + sp.sub.start_display_time / 1000.0 && vp.frame &&
                    av_frame_make_writable(vp.frame.get()) >= 0) {
                    for (unsigned i = 0; i < sp.sub.num_rects; ++i)
                        BlendSubtitle(vp.frame.get(), *sp.sub.rects[i]);
                }
            }
        }
    }
    {
        std::lock_guard lk(pictqMutex);
        // The clone is made under pictqMutex because PictureDisplay clones shownFrame under the
        // same lock.
        shownFrame.reset(av_frame_clone(vp.frame.get()));
        shownPts = vp.pts;
    }
    pictureDisplayedSinceFlush = true;
    // Audio counts as running only once the audio callback time is nonzero. Otherwise the
    // picture's own pts is passed in place of the audio clock.
    const bool audioRunning = audioStream >= 0 && audioCallbackTime.load() != 0;
    player->RecordShown(vp.pts, !paused, audioRunning ? AudioClock() : vp.pts, audioRunning,
                        vp.afterFlush);
    Display();
}

// With an audio stream and a nonzero showMode the waveform is drawn even when there is video.
// OpenSurface runs first so that width and height match the surface.
void TPipeline::Display() {
    if (!surface)
        return;
    OpenSurface(false);
    if (audioSt && showMode != 0)
        AudioDisplay();
    else if (videoSt)
        PictureDisplay();
}

// The size is taken from player->ScreenWidth/ScreenHeight, then from the surface's client size,
// then from graphWidth/graphHeight, and finally falls back to 640 × 480. The surface is cleared
// only when the size changes or force is set, so calling this on every repaint costs nothing
// otherwise.
void TPipeline::OpenSurface(bool force) {
    if (!surface)
        return;
    int w = 0, h = 0;
    if (player->ScreenWidth > 0 && player->ScreenHeight > 0) {
        w = player->ScreenWidth;
        h = player->ScreenHeight;
    } else {
        surface->ClientSize(w, h);
    }
    if (w <= 0 || h <= 0) {
        w = 640;
        h = 480;
        if (graphWidth > 0 && graphHeight > 0) {
            w = graphWidth;
            h = graphHeight;
        }
    }
    if (!force && w == width && h == height)
        return;
    width = w;
    height = h;
    surface->Clear();
}

void TPipeline::PictureDisplay() {
    avp::FramePtr frame;
    {
        std::lock_guard lk(pictqMutex);
        if (!shownFrame)
            return;
        frame.reset(av_frame_clone(shownFrame.get()));
    }
    if (!frame)
        return;
    // Rounds down to even sizes, so 721 × 481 is placed as 720 × 480.
    const int picW = frame->width & ~1;
    const int picH = frame->height & ~1;
    const TSurfaceRect place =
        PlacePicture(player->AspectRatio(), width, height, picW, picH, frame->sample_aspect_ratio);
    surface->ShowPicture(frame.get(),
                         TSurfaceRect{xleft + place.x, ytop + place.y, place.width, place.height});
}

// A positive aspectRatio is used as given. Zero, or a negative value with an empty surface, takes
// the ratio from the sample aspect times width over height. A negative value with a surface uses
// the surface's own ratio, so the picture fills it. The fit tries full height first and then full
// width. Example: surface 1000 × 400 with ratio 4/3 gives width 533, made even as 532, at x = 234,
// y = 0.
TSurfaceRect PlacePicture(float aspectRatio, int surfaceWidth, int surfaceHeight, int pictureWidth,
                          int pictureHeight, AVRational sampleAspect) {
    double a;
    if (aspectRatio >= 0 || surfaceWidth == 0 || surfaceHeight == 0) {
        a = aspectRatio;
        if (a <= 0) {
            a = sampleAspect.num == 0 ? 0.0 : av_q2d(sampleAspect);
            if (a <= 0)
                a = 1.0;
            // For example, a 720 × 576 picture with sample aspect 16/15 gives 16/15 · 720 / 576 ≈
            // 1.333.
            a = a * pictureWidth / std::max(pictureHeight, 1);
        }
    } else {
        a = static_cast<double>(surfaceWidth) / surfaceHeight;
    }
    int h = surfaceHeight;
    int w = static_cast<int>(std::lround(h * a)) & ~1;
    if (w > surfaceWidth) {
        w = surfaceWidth;
        h = static_cast<int>(std::lround(w / a)) & ~1;
    }
    return TSurfaceRect{(surfaceWidth - w) / 2, (surfaceHeight - h) / 2, w, h};
}

// Draws the most recent samples as one waveform band per channel into waveBitmap and hands it to
// the surface. The start point is chosen while holding sampleMutex. A paused player reuses the
// last start point, so the wave stays put.
void TPipeline::AudioDisplay() {
    const int channels = std::max(audioChannels, 1);
    if (width <= 0 || height <= 0)
        return;
    waveBitmap.SetSize(width, height);
    std::vector<int16_t> samples;
    int iStart;
    {
        std::lock_guard lk(sampleMutex);
        samples = sampleArray;
        if (!paused) {
            const int dataUsed = width;
            // Unplayed bytes become sample frames, since each sample is 16 bits. The time since
            // the audio callback is then subtracted as frames played. Example: 8000 bytes with 2
            // channels is 2000. After 10 ms at 48000 Hz it is 1520. Adding 2 · width with width
            // 400 gives 2320, so reading starts 4640 samples back.
            int delay = (audioBufSize - audioBufIndex) / (2 * channels);
            const int64_t cb = audioCallbackTime.load();
            if (cb != 0) {
                const int64_t elapsed = av_gettime_relative() - cb;
                delay -= static_cast<int>(elapsed * audioRate / 1000000);
            }
            delay += 2 * dataUsed;
            if (delay < dataUsed)
                delay = dataUsed;
            // The second modulo brings a negative remainder back into the range 0 to
            // kSampleArraySize − 1.
            const int xpos =
                ((sampleArrayIndex - delay * channels) % kSampleArraySize + kSampleArraySize) %
                kSampleArraySize;
            iStart = xpos;
            // Start where the wave crosses zero on its steepest fall, so that it stands still.
            int best = INT_MIN;
            // Searches up to 1000 samples back, one channel frame at a time. (b ^ c) < 0 means b
            // and c differ in sign, which marks a zero crossing. Among those crossings, the one
            // with the largest a − d, the steepest fall, wins. If no crossing is found, the start
            // stays at xpos.
            for (int i = 0; i < 1000; i += channels) {
                const int idx = (kSampleArraySize + xpos - i) % kSampleArraySize;
                const int a = samples[idx];
                const int b = samples[(idx + 4 * channels) % kSampleArraySize];
                const int c = samples[(idx + 5 * channels) % kSampleArraySize];
                const int d = samples[(idx + 9 * channels) % kSampleArraySize];
                const int score = a - d;
                if (best < score && (b ^ c) < 0) {
                    best = score;
                    iStart = idx;
                }
            }
            lastIStart = iStart;
        } else {
            iStart = lastIStart;
        }
    }
    waveBitmap.FillRect(0, 0, width, height, 0, 0, 0);
    const int h = height / channels;
    // Each band gets half of 9/10 of its height as amplitude. Example: band 200 gives h2 = 90, and
    // a full-scale sample of 32767 gives y = 89 pixels.
    const int h2 = (h * 9) / 20;
    for (int ch = 0; ch < channels; ++ch) {
        int i = (iStart + ch) % kSampleArraySize;
        const int y1 = ch * h + h / 2;
        for (int x = 0; x < width; ++x) {
            const int y = (samples[i] * h2) >> 15;
            // Each column is a bar from the band's centre line: upward for positive samples and
            // downward for negative ones.
            if (y < 0)
                waveBitmap.FillRect(x, y1, 1, -y, 255, 255, 255);
            else
                waveBitmap.FillRect(x, y1 - y, 1, y, 255, 255, 255);
            i = (i + channels) % kSampleArraySize;
        }
    }
    for (int ch = 1; ch < channels; ++ch)
        waveBitmap.FillRect(0, ch * h, width, 1, 255, 255, 255);
    surface->ShowBitmap(waveBitmap);
}

// Converts the frame into the player's bitmap, calls OnHook with the bitmap locked, and converts
// the bitmap back into the frame so that changes made by the hook appear. The time passed is in
// microseconds minus fileStartTime; for example, pts 2.5 gives 2500000 − fileStartTime. If the
// hook throws, the error is logged and the frame is left unconverted.
void TPipeline::FrameHook(AVFrame* frame, double pts) {
    if (!player->Hook || !player->OnHook)
        return;
    if (av_frame_make_writable(frame) < 0)
        return;
    TFrameToBitmap& conv = player->hookConverter_;
    if (!conv.ToBitmap(frame)) {
        LogComponent(player, llError, "Cannot initialize the toRGB conversion context");
        return;
    }
    TBitmap* bitmap = conv.Bitmap();
    {
        std::lock_guard lk(*bitmap);
        try {
            player->OnHook(player, bitmap,
                           static_cast<int64_t>(std::llround(pts * 1000000.0)) - fileStartTime);
        } catch (const std::exception& e) {
            LogComponent(player, llError, std::string("Error occurs OnHook: ") + e.what());
            return;
        } catch (...) {
            LogComponent(player, llError, "Error occurs OnHook: unknown exception");
            return;
        }
    }
    if (!conv.FromBitmap(frame))
        LogComponent(player, llError, "Cannot initialize the fromRGB conversion context");
}

namespace {
// Blends oldp toward newp by alpha a out of 255. newp may be a sum of 2^s samples, so oldp is
// shifted by s to match. Example: s = 2, a = 255, newp = 400 (four times 100) gives 400 · 255 /
// 1020 = 100.
inline int AlphaBlend(int a, int oldp, int newp, int s) {
    return ((oldp << s) * (255 - a) + newp * a) / (255 << s);
}
} // namespace

void TPipeline::BlendSubtitle(AVFrame* dst, const AVSubtitleRect& rect) {
    // Only bitmap subtitles that have both the index plane and the palette are blended.
    if (rect.type != SUBTITLE_BITMAP || !rect.data[0] || !rect.data[1])
        return;
    const int dstW = dst->width, dstH = dst->height;
    // Clamps the rectangle to the frame, so that neither loop writes past the frame's edges.
    const int x0 = std::clamp(rect.x, 0, dstW);
    const int y0 = std::clamp(rect.y, 0, dstH);
    const int w = std::clamp(rect.w, 0, dstW - x0);
    const int h = std::clamp(rect.h, 0, dstH - y0);
    const auto* pal = reinterpret_cast<const uint32_t*>(rect.data[1]);
    // Looks up the palette entry for the index at rectangle-relative x, y. Alpha is in the top
    // byte. Bits 16–23 go to the luma plane, bits 8–15 to data[1] and bits 0–7 to data[2].
    auto entry = [&](int x, int y) { return pal[rect.data[0][y * rect.linesize[0] + x]]; };
    // Luma: every pixel.
    for (int y = 0; y < h; ++y) {
        uint8_t* row = dst->data[0] + static_cast<ptrdiff_t>(y0 + y) * dst->linesize[0] + x0;
        for (int x = 0; x < w; ++x) {
            const uint32_t c = entry(x, y);
            const int a = static_cast<int>(c >> 24);
            row[x] =
                static_cast<uint8_t>(AlphaBlend(a, row[x], static_cast<int>((c >> 16) & 0xFF), 0));
        }
    }
    // Chroma: each sample covers a 2 × 2 block of luma; the covered pixels inside the rectangle
    // are averaged.
    const int cx0 = x0 >> 1, cy0 = y0 >> 1;
    // Covers every chroma sample that touches the rectangle. Example: x0 = 3, w = 4 covers luma
    // columns 3–6 and chroma columns 1–3. Column 1 takes only luma column 3, and column 3 takes
    // only luma column 6.
    const int cx1 = (x0 + w + 1) >> 1, cy1 = (y0 + h + 1) >> 1;
    for (int cy = cy0; cy < cy1; ++cy) {
        for (int cx = cx0; cx < cx1; ++cx) {
            int n = 0, aSum = 0, uSum = 0, vSum = 0;
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const int px = cx * 2 + dx - x0, py = cy * 2 + dy - y0;
                    if (px < 0 || py < 0 || px >= w || py >= h)
                        continue;
                    const uint32_t c = entry(px, py);
                    aSum += static_cast<int>(c >> 24);
                    uSum += static_cast<int>((c >> 8) & 0xFF);
                    vSum += static_cast<int>(c & 0xFF);
                    ++n;
                }
            }
            if (n == 0)
                continue;
            // With 4 or 2 covered pixels, aSum >> s is their mean alpha, and s also scales the old
            // value against the summed new one.
            const int s = n == 4 ? 2 : n == 2 ? 1 : 0;
            uint8_t* u = dst->data[1] + static_cast<ptrdiff_t>(cy) * dst->linesize[1] + cx;
            uint8_t* v = dst->data[2] + static_cast<ptrdiff_t>(cy) * dst->linesize[2] + cx;
            *u = static_cast<uint8_t>(AlphaBlend(aSum >> s, *u, uSum, s));
            *v = static_cast<uint8_t>(AlphaBlend(aSum >> s, *v, vSum, s));
        }
    }
}
