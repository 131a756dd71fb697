#pragma once

// The player component: plays one media file into a video surface, with sound through SDL2, and
// reports what it does through events. TCustomPlayer holds all behaviour; TVIVeziza is the
// component the program places. The pipeline (read, decode, output threads) is TPipeline.

#include "av_probe.h"
#include "base_component.h"
#include "event_ring.h"
#include "frame_to_bitmap.h"
#include "log_level.h"
#include "play_events.h"
#include "player_types.h"
#include "sync_event.h"
#include "video_surface.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct TPipeline;

// Measurements of one playback, for the command line's --stats and the benchmark.
struct TPlayerStats {
    int shown = 0;                // pictures shown while playing
    int dropped = 0;              // late pictures dropped (by the decoder or the display)
    double firstPictureMs = -1;   // from Open to the first picture shown
    double seekMs = -1;           // from the last Seek to the first picture shown after it
    std::vector<double> avDiffMs; // |picture time − audio clock| of each picture shown, playing
    int audioPeak = 0;            // largest sample value written to the audio device
};

class TCustomPlayer : public TFFBaseComponent {
public:
    explicit TCustomPlayer(TFFBaseComponent* owner = nullptr);
    ~TCustomPlayer() override;

    // ---- properties
    std::string About;
    std::string Version() const { return "2.3"; }
    float AspectRatio() const { return aspectRatio_.load(); }
    void SetAspectRatio(float value);
    TAudioDriver AudioDriver = adDefault;
    TAudioVolume AudioVolume() const { return audioVolume_.load(); }
    void SetAudioVolume(TAudioVolume volume);
    bool DisableAudio = false;
    bool DisableVideo = false;
    bool DisableDisplay = false;
    bool Mute() const { return mute_.load(); }
    void SetMute(bool mute) { mute_.store(mute); }
    int FrameWidth = 0;
    int FrameHeight = 0;
    std::atomic<bool> Hook{false};
    int ScreenWidth = 0;
    int ScreenHeight = 0;
    bool TriggerEventInMainThread = true;
    TVideoDriver VideoDriver = vdDefault;
    TFileOpenEvent OnFileOpen;
    THookEvent OnHook;
    TPositionEvent OnPosition;
    TPlayStateEvent OnState;

    // ---- decoding options (defaults of a new player; the pipeline reads them)
    int SwsFlags = 4;
    std::string VFilters;
    std::string ForceFormat;
    bool FullScreen = false;
    int FullScreenWidth = 0;
    int FullScreenHeight = 0;
    int FramePixFmt = -1;
    int WantedStream[7] = {-1, -1, -1, -1, -1, -1, -1};
    int AVSyncType = 0; // 0 audio master, 1 video master, 2 external
    int64_t PlayStartTime = AV_NOPTS_VALUE;
    int64_t PlayDuration = AV_NOPTS_VALUE;
    int EndAction = 1;
    // A network address (a name with "://") that has not opened within this time fails to open,
    // instead of keeping Open, and the window that called it, waiting on a server that stalls.
    // Local files always wait. 0: no limit.
    int OpenTimeoutMs = 15000;
    int Debug = 0;
    int DebugMV = 0;
    int WorkaroundBugs = 1;
    bool Fast = false;
    bool GenPTS = false;
    int LowRes = 0;
    int IDCTAlgo = 0;
    int SkipFrame = 0;
    int SkipIDCT = 0;
    int SkipLoopFilter = 0;
    int ErrorRecognition = 1;
    int ErrorConcealment = 3;
    int DecoderReorderPTS = -1;
    int FrameDrop = 1;
    int RDFTSpeed = 20;
    int AudioShowMode = 1;
    bool VerticalFlip = false;
    std::atomic<bool> Step{false};

    // ---- operations
    bool LoadLibraries(const std::string& folder);
    bool LibrariesLoaded() const;
    // Opens `fileName` into `surface` (nullptr: sound only, like DisableDisplay), paused or
    // playing. False with the reason in LastErrMsg().
    bool Open(const std::string& fileName, IVideoSurface* surface, bool paused);
    void Stop(bool wait);
    void Pause();
    void Resume();
    void TogglePause();
    // flags: 2 byte position; 4 any frame; 1 backward. `position` in µs (bytes with flag 2).
    void Seek(int flags, bool wait, int64_t position);
    // The picture on display as a 24-bit bitmap owned by the player (0 × 0 when none); `pts` in
    // µs from the file start, -1 without video.
    TBitmap* Snapshot(int64_t& pts);
    TBitmap* Snapshot();

    // ---- public state
    std::string FileName() const;
    IVideoSurface* ScreenHandle() const { return surface_; }
    TPlayState State() const { return state_.load(); }
    bool Seeking() const { return seeking_.load(); }
    int64_t CurrentPosition() const { return currentPosition_.load(); }
    std::string LastErrMsg() const;
    bool Playing() const;
    TPlayerStats Stats() const;
    TAVProbe& Probe() { return *probe_; }

    // The surface tells the player that it changed size or needs painting (any thread).
    void NotifySurfaceResized();
    void NotifySurfaceExposed();

private:
    friend struct TPipeline;

    void SetState(TPlayState state);
    void PositionUpdate(); // from the pipeline's threads
    void PauseToggle();
    void ReportError(const std::string& text, bool keep, TLogLevel level = llError);
    void SetLastError(const std::string& text);
    void ResetPlaybackState();
    void PlayThreadRun();
    void EventThreadRun();
    void ClosePipeline(); // API mutex held
    void Raise(const std::function<void()>& call);
    // Waits for `event` the way waits of the GUI thread must: hand-overs keep running.
    bool WaitPumping(TSyncEvent& event, int timeoutMs);
    void RecordShown(double pts, bool playing, double audioClock, bool audioRunning,
                     bool afterSeek);
    void RecordDropped();
    std::shared_ptr<TPipeline> GetPipeline() const;
    void JoinThreads();

    std::unique_ptr<TAVProbe> probe_;
    // The playback. Operations take a copy of the pointer, so a pipeline that the play thread
    // closes meanwhile stays valid (closed) memory for them.
    mutable std::mutex pipelineMutex_;
    std::shared_ptr<TPipeline> pipeline_; // guarded by pipelineMutex_
    IVideoSurface* surface_ = nullptr;
    std::string fileName_;
    std::atomic<TPlayState> state_{psStop};
    std::atomic<bool> seeking_{false};
    std::atomic<int64_t> currentPosition_{-1};
    std::mutex positionMutex_;
    int64_t lastReported_ = AV_NOPTS_VALUE; // guarded by positionMutex_
    mutable std::mutex errorMutex_;
    std::string lastErrMsg_; // guarded by errorMutex_
    std::atomic<float> aspectRatio_{0.0f};
    std::atomic<int> audioVolume_{128};
    std::atomic<bool> mute_{false};

    // Held by the play thread while it handles one event; Stop takes it to close a stuck pipeline.
    std::mutex apiMutex_;
    std::atomic<bool> destroying_{false}; // no handler is called any more
    TSyncEvent seekDoneEvent_{true};
    TSyncEvent pictureShownEvent_{true};
    TSyncEvent playThreadDoneEvent_{true};
    TSyncEvent eventThreadDoneEvent_{true};
    TEventRing ring_;
    TPlayEvents playEvents_;
    std::thread playThread_;
    std::thread eventThread_;

    std::mutex snapshotMutex_;
    TFrameToBitmap hookConverter_;     // video thread
    TFrameToBitmap snapshotConverter_; // guarded by snapshotMutex_
    TBitmap emptyBitmap_;              // guarded by snapshotMutex_

    mutable std::mutex statsMutex_;
    TPlayerStats stats_; // guarded by statsMutex_, like the four below
    int64_t openTimeUs_ = 0;
    int64_t seekTimeUs_ = 0;
    bool firstShown_ = false;
    bool seekShown_ = true;
};

class TVIVeziza : public TCustomPlayer {
public:
    using TCustomPlayer::TCustomPlayer;
};
