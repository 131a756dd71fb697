/*
 * Runs the player's control side: Open builds a shared pipeline, then starts a play thread and an
 * event thread. Operations from any thread push small event codes onto playEvents_, and the play
 * thread handles them one at a time with apiMutex_ held. State and position notices travel through
 * ring_ to the event thread, which calls the handlers, on the main thread when
 * TriggerEventInMainThread is set. Stop queues a quit, waits while still serving main-thread
 * hand-overs, and closes the pipeline itself if the quit is not taken. Pipeline threads feed
 * statistics under statsMutex_, and each Open must follow a full Stop and join of the previous
 * threads.
 */
#include "player.h"

#include "ff_loader.h"
#include "ff_logger.h"
#include "main_thread_dispatcher.h"
#include "pipeline.h"
#include "sdl_audio_init.h"
#include "str_format.h"

extern "C" {
#include <libavutil/time.h>
}

#include <chrono>
#include <cmath>
#include <cstdlib>

// Any value outside the enumeration falls through to "?".
const char* PlayStateName(TPlayState state) {
    switch (state) {
    case psPlay:
        return "play";
    case psPause:
        return "pause";
    case psResume:
        return "resume";
    case psStep:
        return "step";
    case psStop:
        return "stop";
    case psEnd:
        return "end";
    }
    return "?";
}

// Notifies after the lock is released, so the woken play thread does not block again on the mutex;
// duplicate codes are kept and each is handled once.
void TPlayEvents::Push(int type) {
    {
        std::lock_guard lk(mutex_);
        events_.push_back(type);
    }
    cond_.notify_one();
}

// The predicate wait absorbs spurious wakeups; events come out oldest first.
int TPlayEvents::Wait() {
    std::unique_lock lk(mutex_);
    cond_.wait(lk, [this] { return !events_.empty(); });
    const int type = events_.front();
    events_.pop_front();
    return type;
}

// Open calls this so that a quit or resize left from the previous playback never reaches the new
// play thread.
void TPlayEvents::Clear() {
    std::lock_guard lk(mutex_);
    events_.clear();
}

TCustomPlayer::TCustomPlayer(TFFBaseComponent* owner)
    : TFFBaseComponent(owner), probe_(std::make_unique<TAVProbe>(this)) {}

TCustomPlayer::~TCustomPlayer() {
    // The handlers go quiet first; they are cleared once no thread can read them.
    destroying_ = true;
    Hook = false;
    Stop(true);
    JoinThreads();
    OnPosition = nullptr;
    OnState = nullptr;
    OnHook = nullptr;
}

void TCustomPlayer::SetAspectRatio(float value) {
    // exchange stores the new value and returns the old one, so an unchanged ratio does nothing; a
    // changed one reopens the surface on the play thread.
    if (aspectRatio_.exchange(value) == value)
        return;
    if (GetPipeline())
        playEvents_.Push(peReopen);
}

void TCustomPlayer::SetAudioVolume(TAudioVolume volume) {
    // For example, 300 becomes 128 (SDL_MIX_MAXVOLUME) and -5 becomes 0.
    audioVolume_ = std::clamp(volume, 0, SDL_MIX_MAXVOLUME);
}

bool TCustomPlayer::LoadLibraries(const std::string& folder) {
    std::string error;
    if (!LoadLibrarySet(kPlayerLibraries, folder, error)) {
        SetLastError(error);
        return false;
    }
    return true;
}

bool TCustomPlayer::LibrariesLoaded() const {
    return FFLoader().AreLibsLoaded(kPlayerLibraries);
}

std::string TCustomPlayer::FileName() const {
    std::lock_guard lk(errorMutex_);
    return fileName_;
}

std::string TCustomPlayer::LastErrMsg() const {
    std::lock_guard lk(errorMutex_);
    return lastErrMsg_;
}

void TCustomPlayer::SetLastError(const std::string& text) {
    std::lock_guard lk(errorMutex_);
    lastErrMsg_ = text;
}

// The text is always logged; `keep` decides whether it also becomes LastErrMsg().
void TCustomPlayer::ReportError(const std::string& text, bool keep, TLogLevel level) {
    if (keep)
        SetLastError(text);
    LogComponent(this, level, text);
}

bool TCustomPlayer::Playing() const {
    // True while a pipeline is installed, paused or not; false once ClosePipeline or a failed Open
    // leaves none.
    return GetPipeline() != nullptr;
}

std::shared_ptr<TPipeline> TCustomPlayer::GetPipeline() const {
    std::lock_guard lk(pipelineMutex_);
    // The returned copy keeps the pipeline alive for the caller even if the play thread closes it
    // meanwhile.
    return pipeline_;
}

TPlayerStats TCustomPlayer::Stats() const {
    TPlayerStats copy;
    {
        std::lock_guard lk(statsMutex_);
        copy = stats_;
    }
    // While playing, the live peak; after a close, the value ClosePipeline saved into stats_.
    if (auto p = GetPipeline())
        copy.audioPeak = p->audioPeak.load();
    return copy;
}

void TCustomPlayer::RecordShown(double pts, bool playing, double audioClock, bool audioRunning,
                                bool afterSeek) {
    const int64_t now = av_gettime_relative();
    std::lock_guard lk(statsMutex_);
    // Only the first picture after Open counts: Open at 1 000 000 µs and a first picture at 1 250
    // 000 µs give 250 ms.
    if (!firstShown_) {
        firstShown_ = true;
        stats_.firstPictureMs = static_cast<double>(now - openTimeUs_) / 1000.0;
    }
    // Seek clears seekShown_, so only the first picture after each seek is timed; Open sets it, so
    // nothing is timed before a seek.
    if (!seekShown_ && afterSeek) {
        seekShown_ = true;
        stats_.seekMs = static_cast<double>(now - seekTimeUs_) / 1000.0;
    }
    if (playing) {
        ++stats_.shown;
        // A picture at 10.040 s against an audio clock of 10.000 s adds 40 ms.
        if (audioRunning)
            stats_.avDiffMs.push_back(std::fabs(pts - audioClock) * 1000.0);
    }
}

void TCustomPlayer::RecordDropped() {
    std::lock_guard lk(statsMutex_);
    ++stats_.dropped;
}

namespace {

// Linux counterparts of the driver choices offered; the default leaves SDL's own choice (and a
// SDL_AUDIODRIVER of the environment) alone.
const char* AudioDriverName(TAudioDriver driver) {
    switch (driver) {
    case adDirectSound:
        return "pulseaudio";
    case adWaveOut:
        return "alsa";
    default:
        return nullptr;
    }
}

bool InitAudio(std::string& error) {
    // On failure, the first SDL error is kept; the dummy retry only decides the result.
    if (InitSdlAudio())
        return true;
    error = SDL_GetError();
    // A machine without a sound device still previews, silently, through SDL's dummy output.
    const char* old = std::getenv("SDL_AUDIODRIVER");
    const std::string saved = old ? old : "";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const bool ok = InitSdlAudio();
    // The caller's setting is restored, so the next Open tries a real device again.
    if (old)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
    return ok;
}

} // namespace

bool TCustomPlayer::Open(const std::string& fileName, IVideoSurface* surface, bool paused) {
    if (!LibrariesLoaded()) {
        ReportError("libav or libsdl not loaded.", true);
        return false;
    }
    // A running playback must be closed and both threads joined before the thread members are
    // assigned again; assigning to a joinable std::thread terminates the program.
    Stop(true);
    JoinThreads();
    SetLastError("");
    if (const char* name = AudioDriverName(AudioDriver))
        setenv("SDL_AUDIODRIVER", name, 1);
    std::string sdlError;
    if (!InitAudio(sdlError)) {
        ReportError(StrFormat("Could not initialize SDL with ScreenHandle(%u): %s",
                              static_cast<unsigned>(reinterpret_cast<uintptr_t>(surface)),
                              sdlError.c_str()),
                    true);
        return false;
    }
    if (DisableDisplay || !surface) {
        // DisableDisplay forces DisableVideo; a null surface alone leaves DisableVideo as it was.
        DisableVideo = DisableDisplay ? true : DisableVideo;
    } else {
        surface->ClientSize(FullScreenWidth, FullScreenHeight);
    }
    {
        std::lock_guard lk(statsMutex_);
        stats_ = TPlayerStats{};
        openTimeUs_ = av_gettime_relative();
        firstShown_ = false;
        // True until a Seek, so no seek time is measured for the opening picture.
        seekShown_ = true;
    }
    // Both queues are emptied so nothing from the previous playback reaches the new threads.
    ring_.Clear();
    playEvents_.Clear();
    {
        // Before the new video thread can use them.
        std::lock_guard lk(snapshotMutex_);
        hookConverter_.Reset();
        snapshotConverter_.Reset();
    }
    auto pipeline = std::make_shared<TPipeline>(this);
    pipeline->surface = DisableDisplay ? nullptr : surface;
    // On failure the pipeline is never installed, so Playing() stays false, and audio and the
    // per-playback options are reset.
    if (!pipeline->StreamOpen(fileName, paused)) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        ResetPlaybackState();
        return false;
    }
    {
        std::lock_guard lk(pipelineMutex_);
        pipeline_ = pipeline;
    }
    {
        std::lock_guard lk(errorMutex_);
        fileName_ = fileName;
    }
    surface_ = surface;
    probe_->AttachContext(pipeline->ic.get());

    if (OnFileOpen) {
        // An image sequence reports duration 0, as TFileOpenEvent describes.
        const int64_t duration = pipeline->imageSequence ? 0 : pipeline->fileDuration;
        int fw = -1, fh = -1;
        if (pipeline->videoSt && pipeline->videoSt->codecpar->width > 0) {
            fw = pipeline->videoSt->codecpar->width;
            fh = pipeline->videoSt->codecpar->height;
        }
        // The handler may change ScreenWidth and ScreenHeight through the references it receives.
        Raise([&] { OnFileOpen(this, duration, fw, fh, ScreenWidth, ScreenHeight); });
    }
    // A size that the handler left at zero is taken from the surface.
    if (surface && (ScreenWidth == 0 || ScreenHeight == 0))
        surface->ClientSize(ScreenWidth, ScreenHeight);

    // Playing from here on, so that State() never reads psStop after a successful Open; the
    // event itself comes from the play thread as it starts.
    state_ = psPlay;
    // Reset before the threads start, so Stop and JoinThreads wait for these threads and not for
    // the last ones.
    playThreadDoneEvent_.Reset();
    eventThreadDoneEvent_.Reset();
    eventThread_ = std::thread([this] { EventThreadRun(); });
    playThread_ = std::thread([this] { PlayThreadRun(); });
    return true;
}

void TCustomPlayer::PlayThreadRun() {
    // The play thread itself reports psPlay, so the notice passes through ring_ like every other
    // state change.
    SetState(psPlay);
    if (auto p = GetPipeline())
        p->playThreadStarted = true;
    try {
        for (;;) {
            const int type = playEvents_.Wait();
            // Held for each event, so Stop's forced close can never run in the middle of one.
            std::lock_guard api(apiMutex_);
            auto p = GetPipeline();
            // A pipeline that Stop already closed ends the loop here; this is how the extra peQuit
            // in Stop takes effect.
            if (!p)
                break;
            if (type == peQuit) {
                ClosePipeline();
                break;
            }
            switch (type) {
            case peResize:
                if (p->surface)
                    p->surface->ClientSize(ScreenWidth, ScreenHeight);
                // The surface is reopened at the new size; a paused picture is redrawn, since no
                // new frame will arrive.
                p->OpenSurface(true);
                if (p->paused)
                    p->Refresh(false);
                break;
            case peExpose:
                if (p->paused)
                    p->Refresh(false);
                else
                    p->Display();
                break;
            case peRefresh:
                p->Refresh(true);
                p->refreshPending = false;
                break;
            case peReopen:
                p->OpenSurface(true);
                p->Display();
                break;
            default:
                break;
            }
        }
    } catch (const std::exception& e) {
        LogComponent(this, llFatal, std::string("PlayThread Exception: ") + e.what());
        std::lock_guard api(apiMutex_);
        ClosePipeline();
    }
    // Reached on every exit, so the event thread always gets its psStop or rkQuit and ends.
    SetState(psStop);
    playThreadDoneEvent_.Set();
}

void TCustomPlayer::ClosePipeline() {
    // The local copy keeps the pipeline alive through StreamClose after pipeline_ is reset;
    // without a pipeline the call does nothing, so a second close is harmless.
    std::shared_ptr<TPipeline> p;
    {
        std::lock_guard lk(pipelineMutex_);
        p = pipeline_;
    }
    if (!p)
        return;
    p->StreamClose();
    {
        std::lock_guard lk(statsMutex_);
        // Saved before the reset because Stats() reads the live peak only while a pipeline exists.
        stats_.audioPeak = p->audioPeak.load();
    }
    {
        std::lock_guard lk(pipelineMutex_);
        pipeline_.reset();
    }
    if (p->surface)
        p->surface->Clear();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    ResetPlaybackState();
}

// Puts the per-playback options back to their defaults, so a PlayStartTime, PlayDuration or
// EndAction set for one file does not carry over to the next.
void TCustomPlayer::ResetPlaybackState() {
    {
        std::lock_guard lk(positionMutex_);
        // AV_NOPTS_VALUE makes the next playback's first PositionUpdate report at once.
        lastReported_ = AV_NOPTS_VALUE;
    }
    currentPosition_ = -1;
    Step = false;
    std::fill(std::begin(WantedStream), std::end(WantedStream), -1);
    PlayStartTime = AV_NOPTS_VALUE;
    PlayDuration = AV_NOPTS_VALUE;
    EndAction = 1;
    VerticalFlip = false;
    seeking_ = false;
    // Set so that a later PauseToggle or waiting Seek does not wait on a seek that will never
    // finish.
    seekDoneEvent_.Set();
}

void TCustomPlayer::EventThreadRun() {
    for (;;) {
        const TRingEvent e = ring_.Pop();
        if (e.kind == rkPosition) {
            // Position and state handlers are skipped once destruction has begun; the loop still
            // drains until stop.
            if (OnPosition && !destroying_)
                Raise([&] { OnPosition(this, e.pts); });
        } else if (e.kind == rkState) {
            if (OnState && !destroying_)
                Raise([&] { OnState(this, e.state); });
            // SetState pushes rkQuit instead of rkState when OnState is empty, so the thread ends
            // either way.
            if (e.state == psStop)
                break;
        } else if (e.kind == rkQuit) {
            break;
        } else {
            // Any other kind means nothing was ready; the thread sleeps until the ring receives
            // something.
            ring_.WaitNotEmpty();
        }
    }
    eventThreadDoneEvent_.Set();
    // Wakes a main thread that is pumping in WaitPumping, so it sees the done event without
    // waiting out a slice.
    if (auto* d = MainThreadDispatcher())
        d->Wake();
}

void TCustomPlayer::Raise(const std::function<void()>& call) {
    auto guarded = [&call] {
        try {
            call();
        } catch (...) {
            // A handler's exception never crosses into the player's threads.
        }
    };
    // Otherwise the handler runs on the calling thread: the event thread, or Open's caller for
    // OnFileOpen.
    if (TriggerEventInMainThread)
        RunInMainThread(guarded);
    else
        guarded();
}

void TCustomPlayer::SetState(TPlayState state) {
    // State() changes at once; the handler hears of it later through the event thread.
    state_ = state;
    if (OnState)
        ring_.Push(TRingEvent{rkState, state, 0});
    else if (state == psStop)
        ring_.Push(TRingEvent{rkQuit, state, 0});
}

bool TCustomPlayer::WaitPumping(TSyncEvent& event, int timeoutMs) {
    auto* d = MainThreadDispatcher();
    // Off the main thread there is nothing to serve, so a plain timed wait is used.
    if (!d || !d->IsMainThread())
        return event.WaitFor(std::chrono::milliseconds(timeoutMs));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (event.IsSet())
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return event.IsSet();
        // Slices of at most 5 ms: a 100 ms wait serves main-thread work about twenty times before
        // it gives up.
        d->WaitAndProcess(std::min(left, std::chrono::milliseconds(5)));
    }
}

void TCustomPlayer::JoinThreads() {
    // No limit: the wait repeats in 100 ms rounds until the event thread has finished.
    if (eventThread_.joinable()) {
        // The event thread may be handing an event to this (main) thread: keep serving it.
        while (!WaitPumping(eventThreadDoneEvent_, 100)) {
        }
        eventThread_.join();
    }
    if (playThread_.joinable())
        playThread_.join();
}

void TCustomPlayer::Stop(bool wait) {
    if (auto p = GetPipeline()) {
        // A paused pipeline is unpaused, and stepping is stopped, before the quit is queued.
        if (p->paused) {
            PauseToggle();
            Step = false;
        }
        playEvents_.Push(peQuit);
    }
    if (!wait)
        return;
    int attempts = 0;
    for (;;) {
        // Each round ends the wait if the play thread has finished or the pipeline is already
        // gone.
        if (WaitPumping(playThreadDoneEvent_, 100))
            break;
        if (!GetPipeline())
            break;
        // The API mutex with a 100 ms limit (polled: a timed lock is not what every thread
        // checker understands).
        std::unique_lock api(apiMutex_, std::defer_lock);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        while (!api.try_lock() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (!api.owns_lock())
            continue;
        auto p = GetPipeline();
        if (!p)
            break;
        // Counts only rounds in which the lock was obtained, that is, the play thread was between
        // events. The quit is queued again for up to 10 such rounds, or up to 20 while the
        // pipeline is not reading; after that Stop closes the pipeline itself.
        ++attempts;
        if (attempts <= 10 || (attempts <= 20 && !p->reading)) {
            playEvents_.Push(peQuit);
            continue;
        }
        ClosePipeline();
        break;
    }
    if (playThread_.joinable())
        playEvents_.Push(peQuit); // a loop whose pipeline is gone leaves on its next event
    JoinThreads();
}

void TCustomPlayer::PauseToggle() {
    auto p = GetPipeline();
    if (!p)
        return;
    // A pending seek gets up to 250 ms; after that its event is forced so the toggle proceeds.
    if (!WaitPumping(seekDoneEvent_, 250))
        seekDoneEvent_.Set();
    // Pumping may have let the pipeline close; p stays valid memory but is no longer in use.
    if (!GetPipeline())
        return;
    if (p->paused) {
        const double now = NowSeconds();
        {
            std::lock_guard lk(p->pictqMutex);
            double shift;
            if (p->shownFrame) {
                // Shift equals the time spent paused: pts 12.0 paused at 100 s gives drift -88.0;
                // resuming at 105 s gives 105 - 88 - 12 = 5 s.
                shift = now + p->videoCurrentPtsDrift.load() - p->videoCurrentPts.load();
            } else {
                // Resumed before the first picture reached the screen: there is no shown
                // picture to measure the pause from (its time and drift are still zero, which
                // would put the pictures hours ahead). The first queued picture, or the next one
                // decoded, becomes due now.
                const double due =
                    p->pictqSize > 0 ? p->pictq[p->pictqRindex].targetClock : p->frameTimer;
                shift = std::max(0.0, now - due);
            }
            p->frameTimer += shift;
            // Pictures already queued keep their place behind the shifted timer.
            for (auto& pic : p->pictq)
                pic.targetClock += shift;
        }
        // Unless pausing the reader returned AVERROR(ENOSYS), the video pts moves to where the
        // drift says the clock has run; the drift is then re-based on now in either case.
        if (p->readPauseReturn != AVERROR(ENOSYS))
            p->videoCurrentPts = p->videoCurrentPtsDrift.load() + now;
        p->videoCurrentPtsDrift = p->videoCurrentPts.load() - now;
        p->paused = false;
    } else {
        if (p->videoStream >= 0) {
            // Pausing a file with video waits up to 250 ms for a picture to be shown, then forces
            // the event.
            if (!WaitPumping(pictureShownEvent_, 250))
                pictureShownEvent_.Set();
            if (!GetPipeline())
                return;
        }
        p->paused = true;
    }
}

void TCustomPlayer::Pause() {
    auto p = GetPipeline();
    // Only a playing pipeline is paused; Resume below only acts on a paused one.
    if (!p || p->paused)
        return;
    PauseToggle();
    Step = false;
    SetState(psPause);
}

void TCustomPlayer::Resume() {
    auto p = GetPipeline();
    if (!p || !p->paused)
        return;
    PauseToggle();
    Step = false;
    SetState(psResume);
}

void TCustomPlayer::TogglePause() {
    auto p = GetPipeline();
    if (!p)
        return;
    PauseToggle();
    Step = false;
    // Reports whichever state the toggle produced.
    SetState(p->paused ? psPause : psResume);
}

void TCustomPlayer::Seek(int flags, bool wait, int64_t position) {
    auto p = GetPipeline();
    if (!p)
        return;
    int64_t target = position;
    int64_t rel = 0;
    // Time seeks are clamped to the duration and moved by the container start: 90 000 000 µs in a
    // 60 000 000 µs file starting at 1 400 000 µs gives 61 400 000. Byte seeks use `position` as
    // given.
    if (!(flags & AVSEEK_FLAG_BYTE)) {
        if (p->fileDuration > 0)
            target = std::min(target, p->fileDuration);
        if (p->ic && p->ic->start_time != AV_NOPTS_VALUE)
            target += p->ic->start_time;
        rel = position <= 0 ? 1 : 0;
    }
    // A seek still pending makes this call do nothing, so repeated calls do not stack.
    if (p->seekReq)
        return;
    seeking_ = true;
    p->pausedAtSeek = p->paused.load();
    p->seekPos = target;
    p->seekRel = rel;
    p->seekFlags = flags & 0x0F;
    seekDoneEvent_.Reset();
    {
        std::lock_guard lk(statsMutex_);
        seekTimeUs_ = av_gettime_relative();
        seekShown_ = false;
    }
    // Raised after every other seek field and the timing are in place.
    p->seekReq = true;
    if (!wait)
        return;
    // With `wait`, there is no time limit: first the seek completes, then, with video, a picture
    // is shown.
    while (!WaitPumping(seekDoneEvent_, 100)) {
    }
    if (p->videoStream >= 0)
        while (!WaitPumping(pictureShownEvent_, 100)) {
        }
}

TBitmap* TCustomPlayer::Snapshot() {
    int64_t pts = 0;
    return Snapshot(pts);
}

TBitmap* TCustomPlayer::Snapshot(int64_t& pts) {
    // The returned bitmap lives in the player (converter or emptyBitmap_), not with the caller.
    std::lock_guard lk(snapshotMutex_);
    pts = -1;
    auto p = GetPipeline();
    if (!p || p->videoStream < 0 || !p->videoSt) {
        emptyBitmap_.SetSize(0, 0);
        return &emptyBitmap_;
    }
    avp::FramePtr frame;
    double shownPts = 0;
    {
        std::lock_guard q(p->pictqMutex);
        if (p->shownFrame)
            frame.reset(av_frame_clone(p->shownFrame.get()));
        shownPts = p->shownPts;
    }
    // 12.5 s shown in a file starting at 0 gives 12 500 000 µs; it is set even when no picture has
    // been shown yet.
    pts = static_cast<int64_t>(std::llround(shownPts * 1000000.0)) - p->fileStartTime;
    if (!frame) {
        // No picture yet gives a black bitmap of the stream's size.
        emptyBitmap_.SetSize(p->videoSt->codecpar->width, p->videoSt->codecpar->height);
        emptyBitmap_.FillRect(0, 0, emptyBitmap_.Width(), emptyBitmap_.Height(), 0, 0, 0);
        return &emptyBitmap_;
    }
    if (!snapshotConverter_.ToBitmap(frame.get())) {
        emptyBitmap_.SetSize(0, 0);
        return &emptyBitmap_;
    }
    return snapshotConverter_.Bitmap();
}

void TCustomPlayer::NotifySurfaceResized() {
    // Handled on the play thread; ignored when nothing is open.
    if (GetPipeline())
        playEvents_.Push(peResize);
}

void TCustomPlayer::NotifySurfaceExposed() {
    if (GetPipeline())
        playEvents_.Push(peExpose);
}

void TCustomPlayer::PositionUpdate() {
    auto p = GetPipeline();
    if (!p || p->imageSequence)
        return;
    double clock;
    if (p->videoStream >= 0)
        clock = p->VideoClock();
    else if (p->audioStream >= 0)
        clock = p->AudioClock();
    else
        return;
    // The video clock is used when there is video, otherwise the audio clock, in µs from the file
    // start.
    int64_t pos = static_cast<int64_t>(std::llround(clock * 1000000.0)) - p->fileStartTime;
    bool report = false;
    {
        std::lock_guard lk(positionMutex_);
        // Audio-only files whose audio ends before the container duration jump straight to the
        // full duration.
        if (p->videoStream < 0 && p->audioStreamDuration > 0 && pos >= p->audioStreamDuration &&
            pos < p->fileDuration)
            pos = p->fileDuration;
        currentPosition_ = pos;
        if (p->fileDuration > 0 && pos >= p->fileDuration) {
            pos = p->fileDuration;
            currentPosition_ = pos;
            // Forcing lastReported_ to 0 makes the end position report once; later calls at the
            // end compare equal and stay quiet.
            if (lastReported_ != p->fileDuration)
                lastReported_ = 0;
        }
        // Only moves over 10 000 µs are reported: from 5 000 000, 5 008 000 is silent and 5 012
        // 000 is reported.
        if (lastReported_ == AV_NOPTS_VALUE || std::llabs(pos - lastReported_) > 10000) {
            lastReported_ = pos;
            report = true;
        }
    }
    if (report && OnPosition)
        ring_.Push(TRingEvent{rkPosition, psPlay, pos});
    // The end: reading has ended and every queue is empty. Signalled once (until a seek or a new
    // picture), for files with and without video, so that OnState sees psEnd once per end.
    if (!p->captureDevice && !p->endSignalled && p->drained) {
        p->endSignalled = true;
        SetState(psEnd);
    }
    if (PlayDuration != AV_NOPTS_VALUE) {
        const int64_t start = PlayStartTime != AV_NOPTS_VALUE ? PlayStartTime : 0;
        // At PlayStartTime + PlayDuration, EndAction 1 queues a stop without waiting, and 2 seeks
        // back to the start; other values do nothing.
        if (pos >= start + PlayDuration) {
            if (EndAction == 1)
                Stop(false);
            else if (EndAction == 2) {
                if (PlayStartTime == AV_NOPTS_VALUE)
                    Seek(AVSEEK_FLAG_ANY, false, 0);
                else
                    Seek(0, false, PlayStartTime);
            }
        }
    }
}
