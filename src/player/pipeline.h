#pragma once

// The state of one playback, shared by the read thread, the decoders, the refresh thread, the play
// thread and SDL's audio callback. Each field says who writes it; fields read by other threads
// without a lock are atomics.

#include "av_ptr.h"
#include "bgr_bitmap.h"
#include "packet_queue.h"
#include "play_events.h"
#include "player.h"

#include <SDL2/SDL.h>

extern "C" {
#include <libavutil/time.h>
}

#include <array>
#include <atomic>
#include <complex>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One entry of the picture queue.
struct TPicture {
    double pts = 0;         // seconds
    double targetClock = 0; // seconds on the av_gettime_relative clock
    int64_t pos = -1;
    avp::FramePtr frame;     // planar YUV 4:2:0; a reference the surface may share
    bool afterFlush = false; // the first picture decoded after a seek (or the start)
};

struct TSubtitlePicture {
    double pts = 0;
    AVSubtitle sub{};
};

// Where a picture of pictureWidth × pictureHeight goes in the surface: aspectRatio > 0 forces
// that ratio, 0 takes the picture's own (with its sample aspect), < 0 fills the surface; centred,
// sizes even.
TSurfaceRect PlacePicture(float aspectRatio, int surfaceWidth, int surfaceHeight, int pictureWidth,
                          int pictureHeight, AVRational sampleAspect);

// Palette entry RGBA → YUVA (limited-range BT.601, 10-bit fixed point), alpha kept.
uint32_t PlayerRgbaToYuva(uint32_t rgba);

inline double NowSeconds() {
    return static_cast<double>(av_gettime_relative()) / 1000000.0;
}

struct TPipeline {
    static constexpr int kPictureQueueSize = 2;
    static constexpr int kSubtitleQueueSize = 4;
    static constexpr int kSampleArraySize = 131072;
    static constexpr int kMaxQueueBytes = 15 * 1024 * 1024;
    static constexpr int kMinAudioQueueBytes = 5 * 65536;
    static constexpr int kMinFrames = 5;
    static constexpr double kNoSyncThreshold = 10.0;
    static constexpr double kFineSyncThreshold = 0.005;
    static constexpr int kAudioDiffAvgCount = 20;

    explicit TPipeline(TCustomPlayer* owner) : player(owner) {}
    ~TPipeline();

    // ---- stream open and close (read thread side)
    bool StreamOpen(const std::string& fileName, bool openPaused);
    void StreamClose();
    void ReadThread();
    int ReadThreadBody();
    std::string OpenTimeoutText() const;
    void ReadCleanup(int result);
    int ComponentOpen(int streamIndex);
    void ComponentClose(int streamIndex);
    void DoSeek();

    // ---- decoding
    void VideoThread();
    int GetVideoFrame(AVFrame* frame, int64_t& pts, int64_t& pos);
    int OutputPicture(AVFrame* frame, double pts, int64_t pos, bool afterFlush);
    double ComputeTargetTime(double pts);
    void SubtitleThread();
    int AudioDecodeFrame();
    int SynchronizeAudio(int size);
    static void AudioCallback(void* opaque, Uint8* stream, int len);
    void FillAudio(Uint8* stream, int len);

    // ---- clocks
    double AudioClock() const;
    double VideoClock() const;
    double ExternalClock() const;
    double MasterClock() const;

    // ---- output (play thread)
    void RefreshThread();
    void Refresh(bool advance);
    void Display();
    void PictureDisplay();
    void AudioDisplay();
    void SpectrumDisplay(const std::vector<int16_t>& samples, int iStart, int channels);
    void OpenSurface(bool force);
    void FrameHook(AVFrame* frame, double pts);
    void BlendSubtitle(AVFrame* frame, const AVSubtitleRect& rect);
    void ShowPicture(TPicture& vp);
    void DropReadPicture();

    TCustomPlayer* player;
    IVideoSurface* surface = nullptr;

    // ---- threads
    std::thread readThread, videoThread, refreshThread, subtitleThread;

    // ---- control (GUI thread and the read thread)
    std::atomic<bool> abortRequest{false};
    // While a network address opens: the time (av_gettime_relative) at which the opening gives up
    // (0: none), and whether it did.
    std::atomic<int64_t> openDeadline{0};
    std::atomic<bool> openTimedOut{false};
    std::atomic<bool> paused{false};
    bool lastPaused = false; // read thread
    std::atomic<bool> seekReq{false};
    int seekFlags = 0;
    int64_t seekPos = 0;
    int64_t seekRel = 0;
    std::atomic<int> readPauseReturn{0};

    // ---- format
    avp::InputFormatPtr ic; // read thread opens it; closed by the read thread's clean-up
    std::string forcedFormat;

    // ---- audio
    std::atomic<int> audioStream{-1};
    AVStream* audioSt = nullptr;
    int avSyncType = 0;
    double externalClock = 0;
    int64_t externalClockTime = 0;
    std::atomic<double> audioClock{0}; // audio callback
    double audioDiffCum = 0;
    double audioDiffAvgCoef = 0;
    double audioDiffThreshold = 0;
    int audioDiffAvgCount = 0;
    TPacketQueue audioq;
    avp::CodecContextPtr audioDec; // audio callback thread
    avp::SwrPtr swr;
    avp::FramePtr audioFrame;
    TQueuedPacket audioPkt;   // the packet being decoded
    bool audioPktSent = true; // audioPkt was handed to the decoder
    SDL_AudioDeviceID audioDevice = 0;
    int audioHwBufSize = 0;
    int audioRate = 0;
    int audioChannels = 0;
    std::vector<uint8_t> audioBuf;
    std::atomic<int> audioBufSize{0};
    std::atomic<int> audioBufIndex{0};
    std::atomic<int64_t> audioCallbackTime{0};
    std::atomic<int> audioPeak{0};               // largest sample value written to the device
    std::atomic<double> audioClockAtCallback{0}; // what plays at audioCallbackTime

    // ---- visualisation
    std::atomic<int> showMode{0};
    std::mutex sampleMutex;
    std::vector<int16_t> sampleArray = std::vector<int16_t>(kSampleArraySize); // sampleMutex
    int sampleArrayIndex = 0;                                                  // sampleMutex
    int lastIStart = 0;
    TBitmap waveBitmap; // play thread
    int rdftBits = 0;   // the spectrum's transform size in bits (play thread)
    int rdftColumn = 0; // the spectrum's next column
    std::vector<std::complex<float>> rdftData;

    // ---- subtitles
    std::atomic<int> subtitleStream{-1};
    int textSubtitleIndex = -1; // text subtitles: their ordinal among the subtitle streams
    AVStream* subtitleSt = nullptr;
    avp::CodecContextPtr subtitleDec;
    std::atomic<bool> subtitleStreamChanged{false};
    TPacketQueue subtitleq;
    std::array<TSubtitlePicture, kSubtitleQueueSize> subpq;
    int subpqSize = 0, subpqRindex = 0, subpqWindex = 0; // subpqMutex
    std::mutex subpqMutex;
    std::condition_variable subpqCond;

    // ---- video timing (video thread, play thread)
    double frameTimer = 0;
    double frameLastPts = 0;
    double frameLastDelay = 0;
    double videoClock = 0; // video thread: the time of the next picture

    // ---- video
    std::atomic<int> videoStream{-1};
    AVStream* videoSt = nullptr;
    avp::CodecContextPtr videoDec; // video thread
    TPacketQueue videoq;
    std::atomic<double> videoCurrentPts{0};
    std::atomic<double> videoCurrentPtsDrift{0};
    std::atomic<int64_t> videoCurrentPos{-1};
    std::array<TPicture, kPictureQueueSize> pictq;
    int pictqSize = 0, pictqRindex = 0, pictqWindex = 0; // pictqMutex
    std::mutex pictqMutex;
    std::condition_variable pictqCond;
    avp::FramePtr shownFrame; // play thread, under pictqMutex: the picture on display
    double shownPts = 0;
    bool pictureDisplayedSinceFlush = false;        // play thread
    std::atomic<int> graphWidth{0}, graphHeight{0}; // the filter graph's output size

    // ---- file
    std::string fileName;

    // ---- surface (play thread)
    int width = 0, height = 0, xleft = 0, ytop = 0;

    // ---- timestamp heuristics (video thread)
    int faultyPts = 0, faultyDts = 0;
    int64_t lastDtsForFaultDetection = INT64_MIN;
    int64_t lastPtsForFaultDetection = INT64_MIN;

    // ---- video filter
    std::atomic<float> skipFrames{1.0f}; // video thread and play thread
    float skipFramesIndex = 0.0f;
    std::atomic<bool> refreshPending{false};

    // ---- progress
    std::atomic<int> started{0}; // 0 starting, 1 running, -1 failed and cleaning up, -2 clean
    int64_t fileStartTime = 0;
    int64_t fileDuration = -1;
    int64_t audioStreamDuration = -1;
    bool imageSequence = false;
    bool captureDevice = false;
    std::atomic<bool> eofReported{false};
    std::atomic<bool> endSignalled{false};
    std::atomic<bool> drained{false};
    std::atomic<bool> reading{false};
    std::atomic<int> openPausedCounter{0};
    std::atomic<bool> pausedAtSeek{false};
    std::atomic<bool> dropUntilFlushed{false};
    std::atomic<bool> flushed{false};
    std::atomic<bool> playThreadStarted{false}; // the play thread has set psPlay

    TPlayEvents& events() { return player->playEvents_; }
};
