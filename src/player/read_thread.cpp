// The read side of the pipeline: stream open and close, the read thread with its queue limits,
// seeking and end of file, and the opening and closing of the decoders and the audio device.

#include "error_text.h"
#include "ff_loader.h"
#include "ff_logger.h"
#include "file_names.h"
#include "pipeline.h"
#include "str_format.h"

extern "C" {
#include <libavutil/pixdesc.h>
#include <libavutil/time.h>
}

#include <chrono>
#include <cmath>
#include <sys/stat.h>

namespace {

// StreamOpen refuses names of this many code points or more with ENAMETOOLONG.
constexpr size_t kMaxFileNameChars = 1024;

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The library polls this during blocking opens and reads; a nonzero return aborts the call. A
// deadline of 0 means no time limit; when the deadline passes, openTimedOut is set so the error
// reads as a timeout.
int InterruptCallback(void* opaque) {
    auto* pipeline = static_cast<TPipeline*>(opaque);
    if (pipeline->abortRequest.load())
        return 1;
    const int64_t deadline = pipeline->openDeadline.load();
    if (deadline != 0 && av_gettime_relative() > deadline) {
        pipeline->openTimedOut = true;
        return 1;
    }
    return 0;
}

bool IsNetworkAddress(const std::string& name) {
    return name.find("://") != std::string::npos && name.rfind("file:", 0) != 0;
}

// Characters of a UTF-8 text (code points).
size_t Utf8Length(const std::string& text) {
    size_t n = 0;
    // Counts every byte except continuation bytes (10xxxxxx); e.g. a two-byte "é" counts as one.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

} // namespace

TPipeline::~TPipeline() {
    // StreamClose joined every thread; the subtitles still queued are freed here.
    for (auto& sp : subpq)
        avsubtitle_free(&sp.sub);
}

// Runs on the caller's thread. It starts ReadThread and waits until started leaves 0. A value of 1
// means the streams are open: the refresh thread starts and true is returned. Otherwise it waits
// for cleanup to finish, joins the reader and returns false, with the error already set by the
// reader.
bool TPipeline::StreamOpen(const std::string& name, bool openPaused) {
    if (Utf8Length(name) >= kMaxFileNameChars) {
        player->SetLastError(LibraryErrorText(name, AVERROR(ENAMETOOLONG)));
        return false;
    }
    // A pipe or a device would keep the read thread waiting for bytes that may never come, and
    // Open (on the GUI thread) waiting for the read thread.
    struct stat st {};
    // A stat failure, as for a URL, does not block the open; only existing paths that are neither
    // files nor folders are refused.
    if (::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        player->SetLastError(name + ": not a regular file");
        return false;
    }
    if (openPaused) {
        // Set before the reader starts, so it sees the paused state on its first pass.
        paused = true;
        openPausedCounter = 1;
        player->Step = false;
    }
    fileName = name;
    forcedFormat = player->ForceFormat;
    xleft = ytop = 0;
    avSyncType = player->AVSyncType;
    try {
        readThread = std::thread([this] { ReadThread(); });
    } catch (const std::system_error&) {
        player->ReportError("SDL_CreateThread() failed.", true);
        return false;
    }
    TSyncEvent never(false);
    // The event is never set, so each pass is just a 10 ms WaitPumping.
    while (started.load() == 0)
        player->WaitPumping(never, 10);
    if (started.load() == 1) {
        // A file without video, while display is allowed, uses AudioShowMode.
        if (videoStream < 0 && !player->DisableDisplay)
            showMode = player->AudioShowMode;
        refreshThread = std::thread([this] { RefreshThread(); });
        return true;
    }
    // ReadCleanup sets -1 at its start and -2 at its end, so the join happens after teardown.
    while (started.load() == -1)
        player->WaitPumping(never, 10);
    readThread.join();
    return false;
}

void TPipeline::StreamClose() {
    // Set first so every loop and InterruptCallback see it before their waits are woken.
    abortRequest = true;
    // Wake every wait of the pipeline: queues, the picture and subtitle conditions.
    videoq.Abort();
    audioq.Abort();
    subtitleq.Abort();
    {
        std::lock_guard lk(pictqMutex);
        pictqCond.notify_all();
    }
    {
        std::lock_guard lk(subpqMutex);
        subpqCond.notify_all();
    }
    // The reader's cleanup closes the decoders and joins their threads; the refresh thread goes
    // after.
    if (readThread.joinable())
        readThread.join();
    if (refreshThread.joinable())
        refreshThread.join();
    // Frames still held for display are released under the picture-queue lock.
    std::lock_guard lk(pictqMutex);
    for (auto& p : pictq)
        p.frame.reset();
    shownFrame.reset();
}

std::string TPipeline::OpenTimeoutText() const {
    // Rounded up to whole seconds; e.g. 2500 ms reads "3 s".
    return StrFormat("%s: not opened within %d s", fileName.c_str(),
                     (player->OpenTimeoutMs + 999) / 1000);
}

void TPipeline::ReadThread() {
    int result = -1;
    try {
        result = ReadThreadBody();
    } catch (const std::exception& e) {
        // An exception is reported as non-fatal; cleanup still runs with result -1.
        player->ReportError(e.what(), false);
    }
    ReadCleanup(result);
}

int TPipeline::ReadThreadBody() {
    // Owned here until avformat_open_input succeeds; on success ic takes it.
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) {
        player->ReportError("av_mallocz() failed.", true);
        return -1;
    }
    // Makes the open, probing and reading abortable through InterruptCallback.
    raw->interrupt_callback = AVIOInterruptCB{&InterruptCallback, this};
    avp::Dict opts;
    // Options for raw inputs; e.g. width 640 and height 480 give "640x480". The pixel format is
    // set only when the library knows its name.
    if (player->FrameWidth > 0 && player->FrameHeight > 0)
        opts.set("video_size",
                 (std::to_string(player->FrameWidth) + "x" + std::to_string(player->FrameHeight))
                     .c_str());
    if (player->FramePixFmt >= 0) {
        if (const char* pixName =
                av_get_pix_fmt_name(static_cast<AVPixelFormat>(player->FramePixFmt)))
            opts.set("pixel_format", pixName);
    }
    const AVInputFormat* fmt = nullptr;
    if (!forcedFormat.empty())
        fmt = av_find_input_format(forcedFormat.c_str());
    const std::string libName = ToLibraryFileName(fileName);
    if (player->OpenTimeoutMs > 0 && IsNetworkAddress(fileName))
        openDeadline = av_gettime_relative() + int64_t{player->OpenTimeoutMs} * 1000;
    int err = avformat_open_input(&raw, libName.c_str(), fmt, opts.addr());
    if (err < 0) {
        // avformat_open_input frees the context on failure.
        player->SetLastError(openTimedOut ? OpenTimeoutText() : LibraryErrorText(fileName, err));
        return -1;
    }
    ic.reset(raw);
    if (player->GenPTS)
        ic->flags |= AVFMT_FLAG_GENPTS;
    {
        // CodecLock serialises probing with decoder opening and closing.
        std::lock_guard lk(CodecLock());
        err = avformat_find_stream_info(ic.get(), nullptr);
    }
    if (err < 0) {
        player->SetLastError(
            openTimedOut ? OpenTimeoutText()
                         : StrFormat("%s: could not find codec parameters", fileName.c_str()));
        return -1;
    }
    if (ic->pb)
        ic->pb->eof_reached = 0;
    const std::string inputName = ic->iformat && ic->iformat->name ? ic->iformat->name : "";
    // Image sequences are exempt from end-of-file reporting in the loop.
    imageSequence = inputName == "image2";
    captureDevice = inputName == "vfwcap" || inputName == "vfwcapture";
    fileStartTime = ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0;
    // -1 stands for an unknown duration.
    fileDuration = ic->duration != AV_NOPTS_VALUE ? ic->duration : -1;

    if (player->PlayStartTime != AV_NOPTS_VALUE) {
        // PlayStartTime counts from the file's start; e.g. start_time 1,000,000 plus 2,000,000
        // seeks to 3,000,000 µs ("3.000" in the message). A failed seek is only reported.
        int64_t timestamp = player->PlayStartTime;
        if (ic->start_time != AV_NOPTS_VALUE)
            timestamp += ic->start_time;
        if (avformat_seek_file(ic.get(), -1, INT64_MIN, timestamp, INT64_MAX, 0) < 0)
            player->ReportError(StrFormat("%s: could not seek to position %0.3f", fileName.c_str(),
                                          static_cast<double>(timestamp) / 1000000.0),
                                false);
    }

    // Opened: from here on Open has returned, and Stop ends any wait of the reader.
    openDeadline = 0;
    // A timeout hit during probing or seeking still fails the open, even when those calls returned
    // success.
    if (openTimedOut) {
        player->SetLastError(OpenTimeoutText());
        return -1;
    }

    // Stream choice: the library's best stream of a kind, or the WantedStream-th of it.
    int chosen[AVMEDIA_TYPE_NB];
    std::fill(std::begin(chosen), std::end(chosen), -1);
    int seen[AVMEDIA_TYPE_NB] = {};
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        AVStream* st = ic->streams[i];
        // Every stream is discarded until ComponentOpen re-enables the ones that open.
        st->discard = AVDISCARD_ALL;
        const int type = st->codecpar->codec_type;
        if (type < 0 || type > AVMEDIA_TYPE_SUBTITLE)
            continue;
        // WantedStream counts within a type; e.g. WantedStream[audio] = 1 picks the second audio
        // stream.
        const int wanted = player->WantedStream[type];
        if (wanted >= 0 && wanted == seen[type])
            chosen[type] = static_cast<int>(i);
        ++seen[type];
    }
    for (AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_SUBTITLE}) {
        // Only types with no wanted index get the library's best stream, and audio and subtitles
        // are chosen in relation to the chosen video. A wanted index past the last stream of its
        // type leaves that type unchosen.
        if (chosen[type] < 0 && player->WantedStream[type] < 0) {
            const int related = type == AVMEDIA_TYPE_VIDEO ? -1 : chosen[AVMEDIA_TYPE_VIDEO];
            const int best = av_find_best_stream(ic.get(), type, -1, related, nullptr, 0);
            chosen[type] = best >= 0 ? best : -1;
        }
    }
    // Disabling video drops subtitles too.
    if (player->DisableVideo) {
        chosen[AVMEDIA_TYPE_VIDEO] = -1;
        chosen[AVMEDIA_TYPE_SUBTITLE] = -1;
    }
    if (player->DisableAudio)
        chosen[AVMEDIA_TYPE_AUDIO] = -1;

    // Audio opens before video; ret records only the video result.
    if (chosen[AVMEDIA_TYPE_AUDIO] >= 0)
        ComponentOpen(chosen[AVMEDIA_TYPE_AUDIO]);
    int ret = -1;
    if (chosen[AVMEDIA_TYPE_VIDEO] >= 0)
        ret = ComponentOpen(chosen[AVMEDIA_TYPE_VIDEO]);
    // Mode 2 is used when there is no video stream or it fails to open, unless display is
    // disabled.
    if (ret < 0 && !player->DisableDisplay)
        showMode = 2;
    // Subtitles are opened only alongside an open video stream.
    if (chosen[AVMEDIA_TYPE_SUBTITLE] >= 0 && videoStream >= 0) {
        const int index = chosen[AVMEDIA_TYPE_SUBTITLE];
        const AVCodecDescriptor* desc =
            avcodec_descriptor_get(ic->streams[index]->codecpar->codec_id);
        if (desc && (desc->props & AV_CODEC_PROP_TEXT_SUB)) {
            // Text subtitles have no pictures to blend: the video graph renders them.
            int ordinal = 0;
            // Counts subtitle streams before the chosen one; e.g. streams video, subtitle, audio,
            // subtitle with index 3 give ordinal 1.
            for (int i = 0; i < index; ++i)
                ordinal += ic->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE;
            textSubtitleIndex = ordinal;
        } else {
            ComponentOpen(index);
        }
    }
    // Fails only when neither audio nor video opened.
    if (videoStream < 0 && audioStream < 0) {
        player->SetLastError(
            StrFormat("%s: could not open codecs, no stream to play.", fileName.c_str()));
        return -1;
    }

    // Releases StreamOpen's wait with success.
    started = 1;
    auto pkt = avp::MakePacket();
    bool loopEof = false;
    while (!abortRequest) {
        // Passes pause and resume changes to the input once per change.
        if (paused != lastPaused) {
            lastPaused = paused;
            if (lastPaused)
                readPauseReturn = av_read_pause(ic.get());
            else
                av_read_play(ic.get());
        }
        if (seekReq) {
            DoSeek();
            loopEof = false;
        }
        // Above the byte cap on all queues together, the loop waits 10 ms without reading.
        if (audioq.Size() + videoq.Size() + subtitleq.Size() > kMaxQueueBytes) {
            SleepMs(10);
            continue;
        }
        // Reads when any open stream runs low: audio by bytes, video and subtitles by packet
        // count.
        const bool wantMore = (audioStream >= 0 && audioq.Size() <= kMinAudioQueueBytes) ||
                              (videoStream >= 0 && videoq.Count() <= kMinFrames) ||
                              (subtitleStream >= 0 && subtitleq.Count() <= kMinFrames);
        if (!wantMore) {
            SleepMs(10);
            continue;
        }
        // At end of file, each pass queues an empty video packet and wakes picture waiters.
        // drained becomes true once all queues are empty; a seek clears it.
        if ((ic->pb && avio_feof(ic->pb)) || loopEof) {
            if (videoStream >= 0) {
                videoq.PutEmpty(videoStream);
                player->pictureShownEvent_.Set();
            }
            SleepMs(10);
            if (audioq.Size() == 0 && videoq.Size() == 0 && subtitleq.Size() == 0)
                drained = true;
            continue;
        }
        // reading marks the span of the blocking read.
        reading = true;
        err = av_read_frame(ic.get(), pkt.get());
        reading = false;
        if (abortRequest)
            break;
        if (err < 0) {
            // EAGAIN is retried after 10 ms without being reported.
            if (err == AVERROR(EAGAIN)) {
                SleepMs(10);
                continue;
            }
            if (videoStream >= 0)
                player->pictureShownEvent_.Set();
            // Reported once until a seek clears eofReported; image sequences are never reported.
            if (!imageSequence && !eofReported) {
                eofReported = true;
                if (err == AVERROR_EOF)
                    LogComponentFmt(player, llInfo, "reach end of file: %s", fileName.c_str());
                else
                    player->ReportError(
                        StrFormat("error #%d while reading file: %s", err, fileName.c_str()),
                        false);
            }
            // From now on the loop takes the end-of-file branch without reading; an I/O error on
            // the input ends the loop instead.
            if (err == AVERROR_EOF)
                loopEof = true;
            if (ic->pb && ic->pb->error)
                break;
            SleepMs(100);
            continue;
        }
        if (pkt->stream_index == audioStream)
            audioq.Put(pkt.get());
        else if (pkt->stream_index == videoStream)
            videoq.Put(pkt.get());
        else if (pkt->stream_index == subtitleStream)
            subtitleq.Put(pkt.get());
        // Packets of streams not opened are dropped here.
        av_packet_unref(pkt.get());
    }
    // After a break the thread idles until close, so cleanup runs only from StreamClose. The
    // result 0 pushes no quit event.
    while (!abortRequest)
        SleepMs(100);
    return 0;
}

void TPipeline::DoSeek() {
    const int64_t target = seekPos;
    // A forward relative seek may not land at or before target - rel + 2, a backward one at or
    // after target - rel - 2; e.g. target 10,000,000 with rel 5,000,000 gives a minimum of
    // 5,000,002.
    const int64_t minTs = seekRel > 0 ? target - seekRel + 2 : INT64_MIN;
    const int64_t maxTs = seekRel < 0 ? target - seekRel - 2 : INT64_MAX;
    int err = avformat_seek_file(ic.get(), -1, minTs, target, maxTs, seekFlags);
    // Falls back to av_seek_frame, then to the opposite direction flag.
    if (err < 0)
        err = av_seek_frame(ic.get(), -1, target, seekFlags);
    if (err < 0)
        err = av_seek_frame(ic.get(), -1, target, seekFlags ^ AVSEEK_FLAG_BACKWARD);
    if (err < 0) {
        player->ReportError(StrFormat("%s: error while seeking", fileName.c_str()), false);
        if (videoStream >= 0)
            player->pictureShownEvent_.Set();
    } else {
        // The flags go first: the decoder may take the flush marker the moment it is queued,
        // and must then find them set for this seek (or it would drop pictures forever).
        dropUntilFlushed = true;
        // Video waits for its flush marker, and picture waiters block again until the next
        // picture.
        if (videoStream >= 0) {
            flushed = false;
            player->pictureShownEvent_.Reset();
        }
        if (audioStream >= 0) {
            // Each open queue drops its packets, then gets a flush marker so its decoder resets.
            audioq.Flush();
            audioq.PutFlush();
        }
        if (subtitleStream >= 0) {
            subtitleq.Flush();
            subtitleq.PutFlush();
        }
        if (videoStream >= 0) {
            videoq.Flush();
            videoq.PutFlush();
        }
    }
    // Reset whether or not the seek worked, so end-of-file reporting and signalling start over.
    eofReported = false;
    drained = false;
    endSignalled = false;
    seekReq = false;
    // A failed seek queues no flush marker, so nothing would ever end the dropping: the pictures
    // simply go on.
    player->seekDoneEvent_.Set();
    if (videoStream < 0)
        player->seeking_ = false;
}

void TPipeline::ReadCleanup(int result) {
    // A failure before start sets -1, so StreamOpen moves on to its second wait.
    if (started.load() != 1)
        started = -1;
    if (audioStream >= 0)
        ComponentClose(audioStream);
    if (videoStream >= 0)
        ComponentClose(videoStream);
    if (subtitleStream >= 0)
        ComponentClose(subtitleStream);
    // Detaches the probe before the format context is freed.
    player->probe_->AttachContext(nullptr);
    ic.reset();
    // A failure after a successful start pushes peQuit.
    if (result != 0 && started.load() == 1)
        events().Push(peQuit);
    // Set last, so StreamOpen's join waits only for an already finished teardown.
    if (started.load() == -1)
        started = -2;
}

int TPipeline::ComponentOpen(int streamIndex) {
    if (streamIndex < 0 || streamIndex >= static_cast<int>(ic->nb_streams))
        return -1;
    AVStream* st = ic->streams[streamIndex];
    const AVCodecParameters* par = st->codecpar;
    // A missing decoder reports the same text as a failed open.
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    avp::CodecContextPtr dec(avcodec_alloc_context3(codec));
    if (!codec || !dec || avcodec_parameters_to_context(dec.get(), par) < 0) {
        player->ReportError("avcodec_open() failed.", false);
        return -1;
    }
    dec->pkt_timebase = st->time_base;
    dec->debug = player->Debug;
    dec->workaround_bugs = player->WorkaroundBugs;
    dec->lowres = player->LowRes;
    dec->idct_algo = player->IDCTAlgo;
    if (player->Fast)
        dec->flags2 |= AV_CODEC_FLAG2_FAST;
    dec->skip_frame = static_cast<AVDiscard>(player->SkipFrame);
    dec->skip_idct = static_cast<AVDiscard>(player->SkipIDCT);
    dec->skip_loop_filter = static_cast<AVDiscard>(player->SkipLoopFilter);
    dec->err_recognition = player->ErrorRecognition;
    dec->error_concealment = player->ErrorConcealment;
    // Decoders always use a single thread.
    dec->thread_count = 1;
    int err;
    {
        std::lock_guard lk(CodecLock());
        err = avcodec_open2(dec.get(), codec, nullptr);
    }
    if (err < 0) {
        player->ReportError("avcodec_open() failed.", false);
        return -1;
    }

    if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
        const int channels = dec->ch_layout.nb_channels;
        SDL_AudioSpec wanted{};
        SDL_AudioSpec obtained{};
        wanted.freq = dec->sample_rate;
        wanted.format = AUDIO_S16SYS;
        // Mono stays mono; any other count asks for stereo, e.g. 6-channel 48 kHz asks for 48 kHz
        // stereo in 16-bit samples.
        wanted.channels = static_cast<Uint8>(channels == 1 ? 1 : 2);
        wanted.silence = 0;
        wanted.samples = 1024;
        wanted.callback = &TPipeline::AudioCallback;
        wanted.userdata = this;
        audioDevice = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        if (audioDevice == 0) {
            player->ReportError(std::string("SDL_OpenAudio() failed: ") + SDL_GetError(), false);
            return -1;
        }
        // The resampler targets what the device granted, which may differ from the request.
        audioHwBufSize = static_cast<int>(obtained.size);
        audioRate = obtained.freq;
        audioChannels = obtained.channels;
        AVChannelLayout outLayout;
        av_channel_layout_default(&outLayout, audioChannels);
        SwrContext* raw = nullptr;
        if (swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_S16, audioRate, &dec->ch_layout,
                                dec->sample_fmt, dec->sample_rate, 0, nullptr) < 0 ||
            swr_init(raw) < 0) {
            // On a resampler failure the device is closed again, so no callback is left running.
            swr_free(&raw);
            SDL_CloseAudioDevice(audioDevice);
            audioDevice = 0;
            player->ReportError(StrFormat("Cannot convert %s sample format to %s sample format",
                                          av_get_sample_fmt_name(dec->sample_fmt)
                                              ? av_get_sample_fmt_name(dec->sample_fmt)
                                              : "?",
                                          av_get_sample_fmt_name(AV_SAMPLE_FMT_S16)),
                                false);
            return -1;
        }
        swr.reset(raw);
    }
    // Re-enabled only once the decoder and any audio device opened.
    st->discard = AVDISCARD_DEFAULT;

    switch (par->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        videoStream = streamIndex;
        videoSt = st;
        videoDec = std::move(dec);
        videoq.Init();
        videoThread = std::thread([this] { VideoThread(); });
        break;
    case AVMEDIA_TYPE_AUDIO:
        audioStream = streamIndex;
        audioSt = st;
        audioDec = std::move(dec);
        audioFrame = avp::MakeFrame();
        audioStreamDuration =
            st->duration != AV_NOPTS_VALUE
                ? av_rescale_q(st->duration, st->time_base, AVRational{1, 1000000})
                : -1;
        audioBufSize = 0;
        audioBufIndex = 0;
        // Chosen so coefficient^kAudioDiffAvgCount = 0.01: a difference weighs 1% after that many
        // updates.
        audioDiffAvgCoef = std::exp(std::log(0.01) / kAudioDiffAvgCount);
        audioDiffAvgCount = 0;
        // 2048 samples in seconds; e.g. at 44,100 Hz about 0.046 s.
        audioDiffThreshold = 2048.0 / audioRate;
        audioPkt = TQueuedPacket{};
        audioPktSent = true;
        audioq.Init();
        // Unpausing the device starts the audio callbacks.
        SDL_PauseAudioDevice(audioDevice, 0);
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        subtitleStream = streamIndex;
        subtitleSt = st;
        subtitleDec = std::move(dec);
        subtitleq.Init();
        subtitleThread = std::thread([this] { SubtitleThread(); });
        break;
    default:
        break;
    }
    return 0;
}

// Wakes and joins the stream's thread, or closes the audio device, before its decoder is freed
// under CodecLock. The index and stream pointer are reset to -1 and null.
void TPipeline::ComponentClose(int streamIndex) {
    if (streamIndex < 0 || !ic || streamIndex >= static_cast<int>(ic->nb_streams))
        return;
    AVStream* st = ic->streams[streamIndex];
    switch (st->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        videoq.Abort();
        {
            std::lock_guard lk(pictqMutex);
            pictqCond.notify_all();
        }
        if (videoThread.joinable())
            videoThread.join();
        videoq.End();
        break;
    case AVMEDIA_TYPE_AUDIO:
        audioq.Abort();
        if (audioDevice != 0) {
            SDL_CloseAudioDevice(audioDevice);
            audioDevice = 0;
        }
        audioq.End();
        swr.reset();
        audioPkt = TQueuedPacket{};
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        subtitleq.Abort();
        {
            std::lock_guard lk(subpqMutex);
            // Set under the lock so the subtitle thread sees it when woken.
            subtitleStreamChanged = true;
            subpqCond.notify_all();
        }
        if (subtitleThread.joinable())
            subtitleThread.join();
        subtitleq.End();
        break;
    default:
        break;
    }
    // The stream's packets are discarded again from here on.
    st->discard = AVDISCARD_ALL;
    {
        std::lock_guard lk(CodecLock());
        switch (st->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            videoDec.reset();
            videoStream = -1;
            videoSt = nullptr;
            break;
        case AVMEDIA_TYPE_AUDIO:
            audioDec.reset();
            audioStream = -1;
            audioSt = nullptr;
            audioStreamDuration = -1;
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            subtitleDec.reset();
            subtitleStream = -1;
            subtitleSt = nullptr;
            break;
        default:
            break;
        }
    }
}
