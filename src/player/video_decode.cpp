// The video thread: decodes pictures, passes them through the filter graph to planar YUV 4:2:0,
// gives each its display time and queues it; and the subtitle thread.

#include "ff_logger.h"
#include "pipeline.h"
#include "str_format.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/time.h>
}

#include <chrono>
#include <cmath>
#include <cstring>

namespace {

// The graph between the decoder and the picture queue: buffer source, the user's filters,
// conversion to planar YUV 4:2:0, buffer sink. Rebuilt when the decoded picture changes size or
// format (a stream whose picture size changes mid-way).
class TVideoGraph {
public:
    // Checks the picture against the size and format the graph was last built for; before any
    // build, graph_ is null and this is false.
    bool Matches(const AVFrame* f) const {
        return graph_ && f->width == width_ && f->height == height_ && f->format == format_;
    }
    bool Build(const AVFrame* f, AVRational timeBase, AVRational sar, int swsFlags,
               const std::string& userFilters, const std::string& subtitleFile, int subtitleIndex) {
        // Resetting frees the previous graph and its filter contexts, so src_ and sink_ point at
        // freed filters until they are replaced below.
        graph_.reset(avfilter_graph_alloc());
        if (!graph_)
            return false;
        // Options for the scalers that configuration inserts on its own; the flags go in as a
        // decimal integer.
        graph_->scale_sws_opts = av_strdup(StrFormat("flags=%d", swsFlags).c_str());
        graph_->nb_threads = 1;
        // 0/1 marks the pixel aspect as unknown for the buffer source, instead of passing a zero
        // or negative ratio.
        if (sar.num <= 0 || sar.den <= 0)
            sar = AVRational{0, 1};
        // For example "video_size=1920x1080:pix_fmt=0:time_base=1/90000:pixel_aspect=1/1", with
        // the pixel format as its enum number.
        const std::string args =
            StrFormat("video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", f->width,
                      f->height, f->format, timeBase.num, timeBase.den, sar.num, sar.den);
        if (avfilter_graph_create_filter(&src_, avfilter_get_by_name("buffer"), "src", args.c_str(),
                                         nullptr, graph_.get()) < 0)
            return false;
        if (avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr,
                                         nullptr, graph_.get()) < 0)
            return false;
        // The sink accepts YUV420P alone, so configuration has to add a conversion for any other
        // decoder format.
        const AVPixelFormat formats[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE};
        if (av_opt_set_int_list(sink_, "pix_fmts", formats, AV_PIX_FMT_NONE,
                                AV_OPT_SEARCH_CHILDREN) < 0)
            return false;
        // last is the output end of the chain built so far; every following stage links from it.
        AVFilterContext* last = src_;
        if (subtitleIndex >= 0) {
            // Text subtitles are drawn by the library's subtitle renderer, which reads them from
            // the file itself; its options go in as a dictionary, so no name needs escaping.
            AVFilterContext* subs = avfilter_graph_alloc_filter(
                graph_.get(), avfilter_get_by_name("subtitles"), "subtitles");
            avp::Dict options;
            options.set("filename", subtitleFile.c_str());
            options.set("si", std::to_string(subtitleIndex).c_str());
            // A null subs ends the test before avfilter_init_dict is reached.
            if (!subs || avfilter_init_dict(subs, options.addr()) < 0 ||
                avfilter_link(last, 0, subs, 0) < 0)
                return false;
            last = subs;
        }
        if (userFilters.empty()) {
            if (avfilter_link(last, 0, sink_, 0) < 0)
                return false;
        } else {
            // "in" labels last's open output and "out" the sink's input, so a user string such as
            // "hflip,eq=gamma=1.2" is wired between them.
            AVFilterInOut* outputs = avfilter_inout_alloc();
            AVFilterInOut* inputs = avfilter_inout_alloc();
            if (!outputs || !inputs) {
                avfilter_inout_free(&outputs);
                avfilter_inout_free(&inputs);
                return false;
            }
            outputs->name = av_strdup("in");
            outputs->filter_ctx = last;
            inputs->name = av_strdup("out");
            inputs->filter_ctx = sink_;
            const int err = avfilter_graph_parse_ptr(graph_.get(), userFilters.c_str(), &inputs,
                                                     &outputs, nullptr);
            // Parsing leaves only the unlinked ends in the lists; both are freed whether or not
            // parsing succeeded.
            avfilter_inout_free(&outputs);
            avfilter_inout_free(&inputs);
            if (err < 0)
                return false;
        }
        // Configuration checks every link and negotiates pixel formats; it is where the conversion
        // to YUV420P is inserted.
        if (avfilter_graph_config(graph_.get(), nullptr) < 0)
            return false;
        // The size and format are recorded only after a complete build, for Matches to compare
        // against.
        width_ = f->width;
        height_ = f->height;
        format_ = f->format;
        return true;
    }
    AVFilterContext* Source() const { return src_; }
    AVFilterContext* Sink() const { return sink_; }

private:
    avp::FilterGraphPtr graph_;
    AVFilterContext* src_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    int width_ = 0, height_ = 0, format_ = -1;
};

// Flips the three planes of a YUV 4:2:0 picture in place. Chroma sizes round up, so a 5x3 picture
// has 3x2 chroma planes. With h/2 swaps, the luma swaps rows 0 and 2 and leaves row 1, and each
// chroma plane swaps rows 0 and 1.
void FlipVertically(AVFrame* f) {
    for (int plane = 0; plane < 3 && f->data[plane]; ++plane) {
        const int h = plane == 0 ? f->height : (f->height + 1) / 2;
        // One byte per sample, so a row holds width bytes; the padding up to linesize is not
        // moved.
        const int bytes = plane == 0 ? f->width : (f->width + 1) / 2;
        std::vector<uint8_t> row(static_cast<size_t>(bytes));
        for (int y = 0; y < h / 2; ++y) {
            uint8_t* a = f->data[plane] + static_cast<ptrdiff_t>(y) * f->linesize[plane];
            uint8_t* b = f->data[plane] + static_cast<ptrdiff_t>(h - 1 - y) * f->linesize[plane];
            std::memcpy(row.data(), a, row.size());
            std::memcpy(a, b, row.size());
            std::memcpy(b, row.data(), row.size());
        }
    }
}

// RGBA to YUVA, limited-range BT.601 in 10-bit fixed point; the division is an arithmetic shift.
uint32_t RgbaToYuva(uint32_t rgba) {
    // The input packs alpha in the top byte and red, green and blue below it; alpha passes through
    // unchanged.
    const int a = static_cast<int>((rgba >> 24) & 0xFF);
    const int r = static_cast<int>((rgba >> 16) & 0xFF);
    const int g = static_cast<int>((rgba >> 8) & 0xFF);
    const int b = static_cast<int>(rgba & 0xFF);
    // White (255, 255, 255) gives (881 * 255 + 16896) >> 10 = 235 and black gives 16896 >> 10 =
    // 16, the limited-range ends.
    const int y = (263 * r + 517 * g + 101 * b + 16896) >> 10;
    // The chroma weights each sum to 0, so any grey gives 511 >> 10 = 0 plus 128, neutral chroma.
    const int u = ((-152 * r - 298 * g + 450 * b + 511) >> 10) + 128;
    const int v = ((450 * r - 377 * g - 74 * b + 511) >> 10) + 128;
    // The masks keep each component in its own byte of the packed result.
    return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(y & 0xFF) << 16) |
           (static_cast<uint32_t>(u & 0xFF) << 8) | static_cast<uint32_t>(v & 0xFF);
}

} // namespace

// Makes the file-local conversion available outside this file.
uint32_t PlayerRgbaToYuva(uint32_t rgba) {
    return RgbaToYuva(rgba);
}

void TPipeline::VideoThread() {
    auto frame = avp::MakeFrame();
    auto filtered = avp::MakeFrame();
    TVideoGraph graph;
    for (;;) {
        // Waits while paused, except when paused at a seek (so the picture at the new position
        // still arrives) or while a paused open is still counting pictures.
        while (paused && !abortRequest && !pausedAtSeek && openPausedCounter == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        int64_t pts = 0;
        int64_t pos = -1;
        // GetVideoFrame returns -1 when the packet queue is aborted, 0 when there is nothing to
        // show, and 1 with a picture in frame.
        const int got = GetVideoFrame(frame.get(), pts, pos);
        if (got < 0)
            break;
        if (got == 0)
            continue;
        // The first picture always builds the graph; later ones rebuild it only when the size or
        // format changes. A failed build ends the thread.
        if (!graph.Matches(frame.get())) {
            if (!graph.Build(frame.get(), videoSt->time_base, frame->sample_aspect_ratio,
                             player->SwsFlags, player->VFilters, fileName, textSubtitleIndex))
                break;
        }
        // The timestamp chosen by GetVideoFrame replaces the frame's own pts before filtering.
        frame->pts = pts;
        // KEEP_REF makes the source take its own reference, so frame can be unreferenced right
        // after and reused for the next decode.
        if (av_buffersrc_add_frame_flags(graph.Source(), frame.get(), AV_BUFFERSRC_FLAG_KEEP_REF) <
            0)
            break;
        av_frame_unref(frame.get());
        bool failed = false;
        // One input can yield zero or several filtered pictures; this drains the sink until it has
        // no more.
        while (av_buffersink_get_frame(graph.Sink(), filtered.get()) >= 0) {
            bool afterFlush = false;
            // The first picture out after a flush ends the drop and the seek pause, and is marked
            // as coming after the flush.
            if (dropUntilFlushed && flushed) {
                dropUntilFlushed = false;
                pausedAtSeek = false;
                afterFlush = true;
            }
            const AVRational tb = av_buffersink_get_time_base(graph.Sink());
            // A missing pts becomes 0, which OutputPicture replaces with the running video clock.
            const double ptsSec = filtered->pts == AV_NOPTS_VALUE
                                      ? 0.0
                                      : static_cast<double>(filtered->pts) * av_q2d(tb);
            // Clearing the lowest bit rounds down to even sizes, e.g. 721 becomes 720, which suits
            // 4:2:0 chroma.
            graphWidth = filtered->width & ~1;
            graphHeight = filtered->height & ~1;
            sampleAspect = filtered->sample_aspect_ratio;
            if (OutputPicture(filtered.get(), ptsSec, pos, afterFlush) < 0) {
                failed = true;
                break;
            }
            player->pictureShownEvent_.Set();
            endSignalled = false;
            if (player->seeking_ && !seekReq)
                player->seeking_ = false;
            // For a paused open, the counter goes from 1 to 2 on the first picture. The second
            // picture waits for the play thread to start, then clears the counter and pauses.
            const int counter = openPausedCounter.load();
            if (counter != 0) {
                if (counter > 1) {
                    // The play thread sets psPlay when it starts; psPause must come after it.
                    while (!playThreadStarted && !abortRequest)
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    openPausedCounter = 0;
                    player->SetState(psPause);
                } else {
                    openPausedCounter = counter + 1;
                }
            }
            // In step mode the pause is toggled after each picture.
            if (player->Step)
                player->PauseToggle();
        }
        if (failed)
            break;
    }
}

int TPipeline::GetVideoFrame(AVFrame* frame, int64_t& pts, int64_t& pos) {
    AVCodecContext* dec = videoDec.get();
    for (;;) {
        // The decoder is drained first; a packet is read only when it asks for input or has
        // reached its end.
        int err = avcodec_receive_frame(dec, frame);
        if (err == 0) {
            const int64_t dts = frame->pkt_dts;
            if (dts != AV_NOPTS_VALUE) {
                // Non-increasing dts and pts values are counted separately; the counts decide
                // which timestamp is trusted.
                faultyDts += dts <= lastDtsForFaultDetection;
                lastDtsForFaultDetection = dts;
            }
            const int64_t reordered = frame->pts;
            if (reordered != AV_NOPTS_VALUE) {
                faultyPts += reordered <= lastPtsForFaultDetection;
                lastPtsForFaultDetection = reordered;
            }
            // 1 always uses the frame's pts, 0 uses the dts, and any other value uses whichever
            // had fewer non-increasing values. With faultyPts 2 and faultyDts 5, the pts wins. A
            // missing dts also selects the pts.
            const int reorder = player->DecoderReorderPTS;
            if (reordered != AV_NOPTS_VALUE &&
                (reorder == 1 || (reorder != 0 && faultyPts < faultyDts) || dts == AV_NOPTS_VALUE))
                pts = reordered;
            else if (dts != AV_NOPTS_VALUE)
                pts = dts;
            else
                pts = 0;
            pos = frame->pkt_pos;
            // Frame skipping by accumulation: with skipFrames 1.5 the index runs 1 (dropped), 2
            // (shown, back to 0.5), 1.5 (shown, back to 0), so two of every three pictures are
            // shown. The max keeps each shown picture taking away at least 1.
            skipFramesIndex += 1;
            if (skipFramesIndex >= skipFrames) {
                skipFramesIndex -= std::max(skipFrames, 1.0f);
                return 1;
            }
            av_frame_unref(frame);
            continue;
        }
        // Any other error returns 0 and the thread calls again; it is neither the end nor a
        // request for input.
        if (err != AVERROR(EAGAIN) && err != AVERROR_EOF)
            return 0; // a broken picture: the next packet goes on
        TQueuedPacket item;
        // Blocks for the next packet; a negative result means the queue was aborted.
        if (videoq.Get(item, true) < 0)
            return -1;
        // A flush packet resets the decoder and sets every queued picture's target time to 0. It
        // then waits, with pictqMutex released, until the picture queue is empty or aborted. Only
        // then are the clocks and skip state reset.
        if (item.flush) {
            avcodec_flush_buffers(dec);
            {
                std::unique_lock lk(pictqMutex);
                for (auto& p : pictq)
                    p.targetClock = 0;
                pictqCond.wait(lk, [this] { return pictqSize == 0 || videoq.Aborted(); });
                videoCurrentPos = -1;
                frameLastPts = AV_NOPTS_VALUE;
                frameLastDelay = 0;
                frameTimer = NowSeconds();
                skipFrames = 1.0f;
                skipFramesIndex = 0.0f;
            }
            // INT64_MIN makes sure the first timestamps after the flush are never counted as
            // non-increasing.
            lastPtsForFaultDetection = lastDtsForFaultDetection = INT64_MIN;
            flushed = true;
            return 0;
        }
        // A packet with no data and size 0 marks the end of the stream.
        const bool endPacket = item.packet->data == nullptr && item.packet->size == 0;
        if (endPacket) {
            // The first end marker puts the decoder into draining mode so it releases its held
            // pictures. A marker that arrives when the decoder has already ended only updates the
            // position, and only while the end has not been signalled.
            if (err != AVERROR_EOF)
                avcodec_send_packet(dec, nullptr); // let the delayed pictures out
            else if (!endSignalled)
                player->PositionUpdate();
            continue;
        }
        if (err == AVERROR_EOF)
            avcodec_flush_buffers(dec); // more data after the end (the file grew): start again
        avcodec_send_packet(dec, item.packet.get());
    }
}

int TPipeline::OutputPicture(AVFrame* src, double pts, int64_t pos, bool afterFlush) {
    // Frame duration from the guessed rate: 25 fps gives 0.04 s, and an unknown rate falls back to
    // 0.04.
    const AVRational frameRate = av_guess_frame_rate(ic.get(), videoSt, nullptr);
    double frameDelay = frameRate.num > 0 ? av_q2d(av_inv_q(frameRate)) : 0.04;
    // repeat_pict adds half-frames, so repeat_pict 1 turns 0.04 into 0.06.
    frameDelay += src->repeat_pict * frameDelay * 0.5;
    // A pts of 0 counts as unknown: the picture takes the extrapolated clock instead, and the
    // clock moves on by the frame's duration either way.
    if (pts != 0)
        videoClock = pts;
    else
        pts = videoClock;
    videoClock += frameDelay;

    {
        std::unique_lock lk(pictqMutex);
        // When the queue is found full with no refresh pending, skipFrames shrinks by 5%, down to
        // 0.95 at the least.
        if (pictqSize >= kPictureQueueSize && !refreshPending)
            skipFrames = std::max(skipFrames * 0.95f, 0.95f);
        // Blocks until the display side frees a slot; an aborted queue ends the wait and fails the
        // call.
        pictqCond.wait(lk, [this] { return pictqSize < kPictureQueueSize || videoq.Aborted(); });
        if (videoq.Aborted())
            return -1;
    }
    // The slot is filled before pictqSize is raised under the lock below.
    TPicture& vp = pictq[pictqWindex];
    // The slot takes a new reference; a buffer that the surface still shows is copied before any
    // change, so what is on screen never changes under it.
    avp::FramePtr pic = avp::MakeFrame();
    if (!pic || av_frame_ref(pic.get(), src) < 0)
        return -1;
    // src is released so the caller can reuse it for the next filtered picture.
    av_frame_unref(src);
    // av_frame_make_writable copies a shared buffer before the flip; if it fails, the picture is
    // queued unflipped.
    if (player->VerticalFlip && av_frame_make_writable(pic.get()) >= 0)
        FlipVertically(pic.get());
    FrameHook(pic.get(), pts);
    vp.frame = std::move(pic);
    vp.pts = pts;
    vp.pos = pos;
    vp.afterFlush = afterFlush;
    pictqWindex = (pictqWindex + 1) % kPictureQueueSize;
    {
        std::lock_guard lk(pictqMutex);
        // The target time is computed under pictqMutex because ComputeTargetTime changes
        // frameTimer and frameLastPts, which the flush in GetVideoFrame resets under the same
        // lock.
        vp.targetClock = ComputeTargetTime(vp.pts);
        ++pictqSize;
    }
    return 0;
}

double TPipeline::ComputeTargetTime(double pts) {
    // Right after a flush, frameLastPts holds AV_NOPTS_VALUE, so the difference is huge and the
    // check below falls back to frameLastDelay, which the flush set to 0.
    double delay = pts - frameLastPts;
    // Gaps of zero or less, or of 10 s and more, are taken as jumps; the last good delay is used
    // instead and is not updated.
    if (delay <= 0 || delay >= 10.0)
        delay = frameLastDelay;
    else
        frameLastDelay = delay;
    frameLastPts = pts;
    // Until the audio device has asked for its first buffer the audio clock stands still: the
    // pictures keep their own pace meanwhile.
    const bool audioStarted = audioStream < 0 || audioCallbackTime.load() != 0;
    if (((avSyncType == 0 && audioStream >= 0) || avSyncType == 2) && audioStarted) {
        // A positive diff means the video is ahead of the master clock.
        const double diff = VideoClock() - MasterClock();
        // With a delay of 0.04 the threshold is 0.04: a diff of -0.05 sets the delay to 0 to catch
        // up, and +0.05 doubles it to 0.08.
        const double threshold = std::max(0.01, delay);
        // Differences of kNoSyncThreshold or more get no correction at all.
        if (std::fabs(diff) < kNoSyncThreshold) {
            if (diff <= -threshold)
                delay = 0;
            else if (diff >= threshold)
                delay = 2 * delay;
            else if (std::fabs(diff) > kFineSyncThreshold)
                // Below the threshold a sound device whose pace differs a little from the
                // system clock would let the pictures drift a whole picture away before the
                // rule above acts: half the difference is taken up at once instead.
                delay = std::max(0.0, delay + diff / 2);
        }
    }
    // frameTimer accumulates, so each target time follows on from the previous picture's target
    // rather than from the current time.
    frameTimer += delay;
    return frameTimer;
}

void TPipeline::SubtitleThread() {
    auto pkt = avp::MakePacket();
    for (;;) {
        // Unlike the video thread, it does not keep running for a paused open.
        while (paused && !abortRequest && !pausedAtSeek)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        TQueuedPacket item;
        if (subtitleq.Get(item, true) < 0)
            break;
        if (item.flush) {
            // A flush only resets the decoder; subtitles already queued stay in the queue.
            avcodec_flush_buffers(subtitleDec.get());
            continue;
        }
        {
            std::unique_lock lk(subpqMutex);
            subpqCond.wait(
                lk, [this] { return subpqSize < kSubtitleQueueSize || subtitleq.Aborted(); });
            if (subtitleq.Aborted())
                break;
        }
        TSubtitlePicture& sp = subpq[subpqWindex];
        // The packet's pts in seconds from the stream's time base; 0 when missing.
        const double pts =
            item.packet->pts != AV_NOPTS_VALUE
                ? static_cast<double>(item.packet->pts) * av_q2d(subtitleSt->time_base)
                : 0.0;
        int got = 0;
        // Frees whatever the slot held before it is reused.
        avsubtitle_free(&sp.sub);
        if (avcodec_decode_subtitle2(subtitleDec.get(), &sp.sub, &got, item.packet.get()) < 0)
            got = 0;
        // Only subtitles of format 0 are queued. Any other decoded subtitle is freed, and the slot
        // is not advanced.
        if (got && sp.sub.format == 0) {
            sp.pts = pts;
            for (unsigned i = 0; i < sp.sub.num_rects; ++i) {
                AVSubtitleRect* r = sp.sub.rects[i];
                // data[1] holds the bitmap's palette; rectangles without one are left as they are.
                if (r->type != SUBTITLE_BITMAP || !r->data[1])
                    continue;
                auto* palette = reinterpret_cast<uint32_t*>(r->data[1]);
                // Converted in place to YUVA, matching the YUV 4:2:0 pictures they go over.
                for (int j = 0; j < r->nb_colors; ++j)
                    palette[j] = RgbaToYuva(palette[j]);
            }
            // The write index moves on first; the count is raised under subpqMutex, after the slot
            // is complete.
            subpqWindex = (subpqWindex + 1) % kSubtitleQueueSize;
            std::lock_guard lk(subpqMutex);
            ++subpqSize;
        } else if (got) {
            avsubtitle_free(&sp.sub);
        }
    }
}
