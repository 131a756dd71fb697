#pragma once

// One transcoding job: a command-line style transcoder held in an object. Options write the
// pending state; opening a file consumes it; the run converts every opened input into every
// opened output, in the caller's thread or in a worker thread.
//
// The job's code is split by concern:
//   job_lifecycle.cpp   construct, reset, start, stop, pause/resume, close, the run and its notice
//   codec_registry.cpp  opening and closing codecs under the codec lock, the open-codec registries
//   input_files.cpp     opening an input file
//   output_files.cpp    opening an output file and the video/audio/subtitle stream constructors
//   stream_setup.cpp    run start: stream tables, mapping, per-stream set-up, codecs, headers
//   packet_loop.cpp     the packet loop, decoding, writing packets, draining, trailers
//   progress_report.cpp the progress report and the summary line
//   audio_out.cpp       the audio path (resampling, sample FIFO, encoding)
//   video_out.cpp       the video path (frame-rate sync, scaling, encoding)
//   subtitle_out.cpp    the subtitle path

#include "base_component.h"
#include "convert_thread.h"
#include "encoder_aliases.h"
#include "frame_hooks.h"
#include "job_records.h"
#include "option_job.h"
#include "option_state.h"
#include "sync_event.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TCustomFFmpeg;

// Progress callback: the job and the values of the report. Called in the run thread.
using TJobProgressCallback = std::function<void(TCustomFFmpeg* job, const TJobProgress& values)>;
// Termination callback: called once per job, in the thread that ends it.
using TJobTerminateCallback = std::function<void(TCustomFFmpeg* job)>;
// Custom hook: each decoded picture as a bitmap the handler may draw on (written back unless it
// clears `update`; `stopHook` ends hooking for the job). Called in the run thread.
using TJobCustomHookCallback =
    std::function<void(TCustomFFmpeg* job, TBitmap* bitmap, bool& stopHook, bool& update,
                       int64_t timeUs, int frameNumber)>;
// Preview bitmap: an encoded picture, at most once per PreviewInterval. Called in the run thread.
using TJobPreviewBitmapCallback =
    std::function<void(TCustomFFmpeg* job, TBitmap* bitmap, int64_t timeUs, int frameNumber)>;

class TCustomFFmpeg : public TFFBaseComponent, public IOptionJob {
public:
    // `maxFiles`: capacity of the input and of the output file table, 1..512.
    explicit TCustomFFmpeg(int maxFiles, TFFBaseComponent* owner = nullptr);
    // Stops with waiting, waits until a worker has left the run, closes everything.
    ~TCustomFFmpeg() override;

    // Closes everything, resets the option state and the run state. Not while running.
    void Reset();

    // Opens an input file with the pending state; false with the reason in LastError().
    bool OpenInputFile(const std::string& fileName);
    // Opens an output file with the pending state; the new output count, or -1 with LastError().
    int OpenOutputFile(const std::string& fileName);

    // Starts the run. Threaded: returns the worker, created suspended; the caller lets it run with
    // Resume() (the job keeps ownership). Not threaded: runs to the end in the caller's thread and
    // returns null. A job that already ran, or whose start fails, returns null (a start failure
    // ends the job at once with its termination notice).
    TConvertThread* Start(bool threaded, TThreadPriority priority = tpNormal);
    // The whole conversion; returns when it is done, stopped or failed. Start() calls it.
    void Run();
    // Asks a running job to end after the current packet; a job that never started is ended with
    // its termination notice. With `wait`, returns when the run (or the notice) is over; on the
    // main thread it keeps delivering the calls that workers hand to it meanwhile.
    void Stop(bool wait);
    // Holds a worker at the next packet boundary / lets it go on. Only threaded runs pause.
    void Pause();
    void Resume();
    bool Paused() const;
    // Closes every output file (deleting one that stayed empty) and every input file.
    void Close();

    // ---- settings ------------------------------------------------------------------------------
    int MaxFiles() const override { return maxFiles_; }
    int InputCount() const override { return static_cast<int>(inputFiles_.size()); }
    int OutputCount() const override { return static_cast<int>(outputFiles_.size()); }
    // µs between two progress reports (500 000 at construction).
    int64_t ProgressInterval = 500000;
    // µs between two preview frames.
    int64_t PreviewInterval = 100000;
    // µs the run is expected to produce; -1 until known.
    int64_t TotalDuration() const { return totalDuration_; }
    void SetTotalDurationUs(int64_t durationUs) override { totalDuration_ = durationUs; }
    // Codec threads per stream kind, taken by the streams at run start (0 = the library's
    // automatic count). 1 for every kind at construction.
    void SetCodecThreads(AVMediaType kind, int count);
    int CodecThreads(AVMediaType kind) const;
    // Audio and video encoders run on threads of their own (off at construction): worth it when
    // the run has a core to spare, as the next pictures and sounds are then decoded while the
    // earlier ones are encoded.
    void SetEncoderThreads(bool on);
    bool EncoderThreads() const { return encoderThreads_; }

    // The pending option state (options write it, opening files consumes it).
    TOptionState Pending;

    // ---- callbacks
    // -------------------------------------------------------------------------------
    TJobProgressCallback OnProgress;
    TJobTerminateCallback OnTerminate;
    // Set before the run (job_hooks.cpp).
    TJobCustomHookCallback OnCustomHook;
    TJobPreviewBitmapCallback OnPreviewBitmap;
    // Bit 0 preview window, bit 1 preview bitmap; any thread, under the process-wide flag lock.
    void SetHookFlags(int flags);
    int HookFlags() const;
    // Frame-hook modules configured by `vhook` and still in use.
    bool FrameHookModulesInUse() const { return hooks_.ModulesInUse(); }
    // Resamplers the audio path has made in this job's runs (diagnostics and tests).
    int ResamplersCreated() const { return resamplersCreated_; }

    // ---- run state (any thread may read)
    // ---------------------------------------------------------
    bool Running() const { return running_.load(); }
    bool StopRequested() const { return stopRequested_.load(); }
    bool Finished() const { return finished_.load(); }
    bool ExceptionRaised() const { return exceptionRaised_.load(); }
    std::string ExceptionMessage() const;
    bool Terminated() const { return terminated_.load(); }
    const std::string& LastError() const { return lastError_; }
    // The worker of a threaded run until its termination notice; null otherwise.
    TConvertThread* Worker() const;

    // ---- statistics (valid after the run)
    // ---------------------------------------------------------
    int64_t VideoSize() const { return videoSize_; }
    int64_t AudioSize() const { return audioSize_; }
    int64_t OtherSize() const { return otherSize_; }
    int64_t ExtraSize() const { return extraSize_; }
    int DupFrames() const { return dupFrames_; }
    int DropFrames() const { return dropFrames_; }

    // Contexts of the opened files (null for an index out of range).
    AVFormatContext* InputFormatContext(int index) const;
    AVFormatContext* OutputFormatContext(int index) const;

    // ---- IOptionJob
    // ------------------------------------------------------------------------------
    const TFFBaseComponent* LogSender() const override { return this; }
    void NewVideoStream() override;
    void NewAudioStream() override;
    void NewSubtitleStream() override;
    void ApplyTarget(const std::string& type, const std::string& norm,
                     const std::string& defaultNorm) override;
    bool AddFrameHook(const std::string& moduleAndArgs) override;

    // The open-codec registries (for tests and diagnostics): streams whose codec is open now.
    int OpenEncoderCount() const;
    int OpenDecoderCount() const;

private:
    // job_lifecycle.cpp
    void ThreadBody();
    void Transcode();
    void ReportException(const std::string& message);
    void SendTerminateNotice();
    void WaitForEvent(TSyncEvent& event);
    void WaitWhilePaused();
    void ClearRunState();
    void CloseOutputFile(TOutputFile& file);
    bool OnMainThread() const;

    // codec_registry.cpp
    void OpenEncoder(TOutputStream& ost);
    void OpenDecoder(TInputStream& ist);
    void CloseEncoder(TOutputStream& ost);
    void CloseDecoder(TInputStream& ist);
    void CloseRegisteredEncoders();
    void CloseRegisteredDecoders();
    void StartEncoderThreads();
    void StopEncoderThreads();

    // input_files.cpp
    bool OpenInputFileInternal(const std::string& fileName);
    void TakeInputStreamDefaults(AVFormatContext* ic);
    void LogFrameRateNotice(const AVStream* st);

    // output_files.cpp
    int OpenOutputFileInternal(const std::string& fileName);
    void CheckInputKinds(bool& hasVideo, bool& hasAudio, bool& hasSubtitle) const;
    TOutputStream& AddOutputStream(TOutputFile& file, AVMediaType kind);
    void NewVideoStreamIn(TOutputFile& file);
    void NewAudioStreamIn(TOutputFile& file);
    void NewSubtitleStreamIn(TOutputFile& file);
    TEncoderChoice FindEncoderByName(const std::string& name, AVMediaType kind) const;
    void ApplyVideoEncoderSettings(AVCodecContext* enc);

    // stream_setup.cpp
    void BuildInputStreamTable();
    void BuildOutputStreamTable();
    void MapOutputStream(TOutputStream& ost, int mapIndex);
    void SetupOutputStream(TOutputStream& ost);
    void SetupVideoEncoding(TOutputStream& ost, TInputStream& ist);
    void SetupAudioEncoding(TOutputStream& ost, TInputStream& ist);
    void SetupStreamCopy(TOutputStream& ost, TInputStream& ist);
    void SetupVideoFilter(TOutputStream& ost, TInputStream& ist);
    void SetupPassLog(TOutputStream& ost);
    void ApplyMetaDataMaps();
    void CopyChapters();
    void LogSessionDescription();
    // The message that refuses stream copy of video while something wants its decoded pictures
    // (a custom hook, frame-hook modules, a preview); null when nothing does.
    const char* VideoCopyRefusal() const;
    void OpenAllCodecs();
    void InitInputTimestamps();
    void WriteHeaders();
    // Opens the plain-file outputs under their temporary names, at the start of the run.
    void OpenTemporaryOutputs();
    void LogStreamMapping();
    void FreeStreamTables();

    // packet_loop.cpp
    void PacketLoop();
    int ChooseNextFile();
    bool ProcessInputPacket(TInputStream& ist, AVPacket* pkt);
    void DecodeAndOutput(TInputStream& ist, AVPacket* pkt);
    void HandleDecodedFrame(TInputStream& ist, AVFrame* frame);
    // < 0 on a decoding error, 0 when nothing was decoded, 1 for a subtitle.
    int DecodeSubtitle(TInputStream& ist, AVPacket* pkt);
    void DrainAll();
    void FlushEncoder(TOutputStream& ost);
    // The bytes of the packets written.
    int64_t EncodeAndWrite(TOutputStream& ost, AVFrame* frame);
    int64_t EncodeOnThread(TOutputStream& ost, AVFrame* frame);
    // Counts, checks and muxes one packet the encoder gave; its size.
    int64_t WriteEncodedPacket(TOutputStream& ost, AVPacket* pkt);
    void WritePacket(TOutputStream& ost, AVPacket* pkt);
    void WriteTrailers();

    // progress_report.cpp
    void ProgressReport(int fileIndex, bool last);
    void LogSummary(int64_t totalSize);
    std::string PsnrText(const TOutputStream& ost, int frameNumber, bool last) const;

    // audio_out.cpp
    void DoAudioOut(TOutputStream& ost, TInputStream& ist, AVFrame* frame);
    void FlushAudioFifo(TOutputStream& ost);
    void EnsureResampler(TOutputStream& ost, const AVFrame* frame);

    // video_out.cpp
    void DoVideoOut(TOutputStream& ost, TInputStream& ist, AVFrame* frame);
    AVFrame* ScaledPicture(TOutputStream& ost, TInputStream& ist, AVFrame* frame);

    // subtitle_out.cpp
    void DoSubtitleOut(TOutputStream& ost, TInputStream& ist, const AVSubtitle& sub, int64_t pts);

    // Sync time of an output stream in seconds: its pacing input's Pts from the start time on.
    double SyncTimeSec(const TOutputStream& ost) const;

    // stream copy, volume, real-time reading (packet_loop.cpp)
    void CopyPacket(TOutputStream& ost, TInputStream& ist, const AVPacket* pkt);
    void ScaleVolume(AVFrame* frame) const;
    void WaitForRealTime(const TInputStream& ist) const;
    void OutputDecodedVideo(TInputStream& ist, TOutputStream& ost, AVFrame* frame);
    void DrainSubtitles(TInputStream& ist);
    void FlushBitstreamFilters(TOutputStream& ost);
    // audio path helpers (audio_out.cpp)
    void EmitAudio(TOutputStream& ost, AVFrame* block);
    bool AudioSync(TOutputStream& ost, TInputStream& ist, AVFrame* frame, int& skipSamples);
    // video path helpers (video_out.cpp)
    int64_t EncodeVideoCopy(TOutputStream& ost, TInputStream& ist, AVFrame* picture);
    void WriteVideoStats(TOutputStream& ost, int64_t frameBytes);
    // frame hooks and preview (job_hooks.cpp)
    void CloseFrameHooks();
    void PreviewEncoded(const TOutputStream& ost, const AVFrame* picture);

    const int maxFiles_;
    std::vector<TInputFile> inputFiles_;
    std::vector<TOutputFile> outputFiles_;
    std::string lastError_;
    int64_t totalDuration_ = -1;
    int codecThreads_[AVMEDIA_TYPE_NB] = {1, 1, 1, 1, 1};
    bool encoderThreads_ = false;
    // Frames that may wait for an encoder of its own thread: enough to even out the uneven pace
    // of the two sides, few enough to keep large pictures' memory small; audio frames are small,
    // and more of them spare the threads waking each other for every one.
    static constexpr size_t kVideoEncoderQueueDepth = 4;
    static constexpr size_t kAudioEncoderQueueDepth = 16;

    // Run state. Written by the run thread, read by the caller's.
    std::atomic<bool> running_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> exceptionRaised_{false};
    std::atomic<bool> terminated_{false};
    std::atomic<bool> noticePending_{false}; // a termination notice is on its way
    mutable std::mutex stateMutex_;          // guards exceptionMessage_, worker_, paused_
    std::string exceptionMessage_;
    std::condition_variable pauseCv_;
    bool paused_ = false;
    bool workerForgotten_ = false;
    std::unique_ptr<TConvertThread> worker_;
    std::unique_ptr<std::thread> terminateThread_;
    TSyncEvent runDone_{true};
    TSyncEvent terminateDone_{true};

    // Tables of the run (run thread only).
    std::vector<std::unique_ptr<TInputStream>> inputStreams_;
    std::vector<TOutputStream*> outputStreams_; // owned by their output files
    // Open-codec registries, guarded by CodecLock().
    std::vector<TOutputStream*> openEncoders_;
    std::vector<TInputStream*> openDecoders_;

    avp::PacketPtr encPacket_;            // reused for every encoded packet (run thread)
    std::vector<uint8_t> subtitleBuffer_; // encoded subtitles (run thread)

    // Timing and statistics (run thread).
    int64_t startTimeUs_ = 0;
    int64_t lastReportUs_ = 0;
    int lastReportFile_ = -1;
    int64_t videoSize_ = 0, audioSize_ = 0, otherSize_ = 0, extraSize_ = 0;
    int dupFrames_ = 0, dropFrames_ = 0;
    bool dupOrDropSinceReport_ = false;

    // Pictures seen by hooks and previews, the video statistics file, the packet a stream copy
    // writes (run thread; hooks_ flags: any thread).
    TFrameHooks hooks_{this};
    TFrameHooks::TCustomHook hookCallback_; // OnCustomHook for the run
    struct TFileCloser {
        void operator()(FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<FILE, TFileCloser> vstatsFile_;
    avp::PacketPtr copyPacket_;
    int resamplersCreated_ = 0;
    int64_t reportedTimeUs_ = 0; // the converted time of the last progress report
};
