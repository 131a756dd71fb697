// Construction, reset, start, stop, pause and resume, close, the run and its termination notice.

#include "custom_ffmpeg.h"
#include "error_text.h"
#include "ff_loader.h"
#include "ff_logger.h"
#include "ffmpeg_exception.h"
#include "file_names.h"
#include "job_util.h"
#include "main_thread_dispatcher.h"

#include <cassert>
#include <filesystem>
#include <system_error>

TCustomFFmpeg::TCustomFFmpeg(int maxFiles, TFFBaseComponent* owner)
    : TFFBaseComponent(owner), maxFiles_(maxFiles) {
    assert(maxFiles >= 1 && maxFiles <= kMaxFilesLimit);
    inputFiles_.reserve(static_cast<size_t>(maxFiles));
    outputFiles_.reserve(static_cast<size_t>(maxFiles));
}

TCustomFFmpeg::~TCustomFFmpeg() {
    try {
        Stop(true);
    } catch (const std::exception& e) {
        LogComponent(this, llError, e.what());
    }
    // The notice may already have been delivered while the worker still cleans up: the job
    // must outlive the worker's last step.
    if (worker_) {
        WaitForEvent(runDone_);
        worker_.reset();
    }
    if (terminateThread_) {
        WaitForEvent(terminateDone_);
        if (terminateThread_->joinable())
            terminateThread_->join();
    }
    Close();
}

void TCustomFFmpeg::Reset() {
    if (!FFLoader().AreLibsLoaded(kEngineLibraries))
        return;
    if (running_)
        Stop(true);
    if (worker_) {
        WaitForEvent(runDone_);
        worker_.reset();
    }
    if (terminateThread_) {
        WaitForEvent(terminateDone_);
        if (terminateThread_->joinable())
            terminateThread_->join();
        terminateThread_.reset();
    }
    Close();
    Pending.Reset();
    ClearRunState();
    totalDuration_ = -1;
}

void TCustomFFmpeg::ClearRunState() {
    running_ = false;
    stopRequested_ = false;
    finished_ = false;
    exceptionRaised_ = false;
    terminated_ = false;
    noticePending_ = false;
    {
        std::lock_guard lk(stateMutex_);
        exceptionMessage_.clear();
        paused_ = false;
        workerForgotten_ = false;
    }
    lastError_.clear();
    videoSize_ = audioSize_ = otherSize_ = extraSize_ = 0;
    dupFrames_ = dropFrames_ = 0;
    dupOrDropSinceReport_ = false;
}

std::string TCustomFFmpeg::ExceptionMessage() const {
    std::lock_guard lk(stateMutex_);
    return exceptionMessage_;
}

TConvertThread* TCustomFFmpeg::Worker() const {
    std::lock_guard lk(stateMutex_);
    return workerForgotten_ ? nullptr : worker_.get();
}

void TCustomFFmpeg::SetCodecThreads(AVMediaType kind, int count) {
    if (kind >= 0 && kind < AVMEDIA_TYPE_NB)
        codecThreads_[kind] = count < 0 ? 0 : count;
}

void TCustomFFmpeg::SetEncoderThreads(bool on) {
    encoderThreads_ = on;
}

int TCustomFFmpeg::CodecThreads(AVMediaType kind) const {
    return kind >= 0 && kind < AVMEDIA_TYPE_NB ? codecThreads_[kind] : 1;
}

AVFormatContext* TCustomFFmpeg::InputFormatContext(int index) const {
    return index >= 0 && index < InputCount() ? inputFiles_[static_cast<size_t>(index)].Ctx.get()
                                              : nullptr;
}

AVFormatContext* TCustomFFmpeg::OutputFormatContext(int index) const {
    return index >= 0 && index < OutputCount() ? outputFiles_[static_cast<size_t>(index)].Ctx.get()
                                               : nullptr;
}

bool TCustomFFmpeg::OnMainThread() const {
    IMainThreadDispatcher* d = MainThreadDispatcher();
    return d != nullptr && d->IsMainThread();
}

// On the main thread the wait keeps running the calls that workers hand over (a worker blocked
// in such a hand-over could otherwise never reach the event). The worker wakes the dispatcher
// when it sets the event, so the slices do not delay the return.
void TCustomFFmpeg::WaitForEvent(TSyncEvent& event) {
    if (OnMainThread()) {
        IMainThreadDispatcher* d = MainThreadDispatcher();
        while (!event.IsSet())
            d->WaitAndProcess(std::chrono::milliseconds(20));
    } else {
        event.Wait();
    }
}

TConvertThread* TCustomFFmpeg::Start(bool threaded, TThreadPriority priority) {
    if (running_ || terminated_ || noticePending_)
        return nullptr;
    const char* failure = nullptr;
    if (outputFiles_.empty())
        failure = "At least one output file must be specified";
    else if (inputFiles_.empty())
        failure = "At least one input file must be specified";
    if (failure != nullptr) {
        Close();
        ReportException(failure);
        SendTerminateNotice();
        return nullptr;
    }
    running_ = true;
    stopRequested_ = false;
    finished_ = false;
    terminated_ = false;
    if (!threaded) {
        Run();
        return nullptr;
    }
    // Reset here rather than in the worker: a Stop(true) right after Start must already see the
    // run as not done.
    runDone_.Reset();
    auto thread = std::make_unique<TConvertThread>([this] { ThreadBody(); }, priority);
    std::lock_guard lk(stateMutex_);
    worker_ = std::move(thread);
    return worker_.get();
}

void TCustomFFmpeg::ThreadBody() {
    Run();
    runDone_.Set();
    // Nothing of the job may be touched from here on: a waiting owner may free it now.
    if (IMainThreadDispatcher* d = MainThreadDispatcher())
        d->Wake();
}

void TCustomFFmpeg::Stop(bool wait) {
    if (running_) {
        stopRequested_ = true;
        {
            std::lock_guard lk(stateMutex_);
            paused_ = false;
            // A worker that was never let go still has to run to its (immediate) end.
            if (worker_ && !worker_->Released())
                worker_->Resume();
        }
        pauseCv_.notify_all();
        if (wait)
            WaitForEvent(runDone_);
        return;
    }
    if (terminated_)
        return;
    bool expected = false;
    if (noticePending_.compare_exchange_strong(expected, true)) {
        // A job that never started still owes its owner one termination notice; it comes from a
        // thread of its own, as a threaded run's would.
        terminateDone_.Reset();
        terminateThread_ = std::make_unique<std::thread>([this] {
            SendTerminateNotice();
            terminateDone_.Set();
            if (IMainThreadDispatcher* d = MainThreadDispatcher())
                d->Wake();
        });
    }
    if (wait)
        WaitForEvent(terminateDone_);
}

void TCustomFFmpeg::Pause() {
    std::lock_guard lk(stateMutex_);
    if (running_ && !stopRequested_ && worker_ && !workerForgotten_)
        paused_ = true;
}

void TCustomFFmpeg::Resume() {
    {
        std::lock_guard lk(stateMutex_);
        paused_ = false;
        if (worker_ && !worker_->Released())
            worker_->Resume();
    }
    pauseCv_.notify_all();
}

bool TCustomFFmpeg::Paused() const {
    std::lock_guard lk(stateMutex_);
    return paused_;
}

void TCustomFFmpeg::WaitWhilePaused() {
    std::unique_lock lk(stateMutex_);
    pauseCv_.wait(lk, [this] { return !paused_ || stopRequested_; });
}

void TCustomFFmpeg::ReportException(const std::string& message) {
    LogComponent(this, llQuiet, message);
    {
        std::lock_guard lk(stateMutex_);
        exceptionMessage_ = message;
    }
    exceptionRaised_ = true;
}

void TCustomFFmpeg::SendTerminateNotice() {
    running_ = false;
    if (terminated_.exchange(true))
        return; // delivered already: exactly one notice per run
    {
        std::lock_guard lk(stateMutex_);
        workerForgotten_ = true;
    }
    if (OnTerminate)
        OnTerminate(this);
}

void TCustomFFmpeg::Run() {
    finished_ = false;
    try {
        Transcode();
    } catch (const std::exception& e) {
        ReportException(e.what());
    }
    // Each clean-up step on its own, so that one failing does not skip the next.
    auto guarded = [this](auto&& step) {
        try {
            step();
        } catch (const std::exception& e) {
            ReportException(e.what());
        }
    };
    guarded([this] { CloseRegisteredEncoders(); });
    guarded([this] { CloseRegisteredDecoders(); });
    guarded([this] { FreeStreamTables(); });
    guarded([this] { Close(); });
    guarded([this] { SendTerminateNotice(); });
}

void TCustomFFmpeg::Transcode() {
    BuildInputStreamTable();
    BuildOutputStreamTable();
    OpenAllCodecs();
    StartEncoderThreads();
    InitInputTimestamps();
    ApplyMetaDataMaps();
    CopyChapters();
    OpenTemporaryOutputs();
    WriteHeaders();
    LogStreamMapping();
    startTimeUs_ = NowUs();
    lastReportUs_ = startTimeUs_;
    PacketLoop();
    DrainAll();
    WriteTrailers();
    // Ended normally (or stopped by the user): the outputs are complete and take their names.
    for (TOutputFile& file : outputFiles_)
        file.Keep = true;
    ProgressReport(-1, true);
    CloseRegisteredEncoders();
    CloseRegisteredDecoders();
    finished_ = !stopRequested_;
    FreeStreamTables();
}

void TCustomFFmpeg::CloseOutputFile(TOutputFile& file) {
    AVFormatContext* oc = file.Ctx.get();
    if (oc == nullptr)
        return;
    const bool writesFile = oc->oformat && !(oc->oformat->flags & AVFMT_NOFILE);
    if (writesFile && oc->pb)
        avio_closep(&oc->pb);
    {
        // Encoders of this file that a failed run left open are closed with the lock held.
        std::lock_guard lk(CodecLock());
        for (auto& ost : file.Streams) {
            std::erase(openEncoders_, ost.get());
            ost->EncoderThread.reset();
            ost->Enc.reset();
            if (ost->PassLog) {
                std::fclose(ost->PassLog);
                ost->PassLog = nullptr;
            }
        }
    }
    file.Ctx.reset();
    if (!file.TemporaryName.empty()) {
        if (!file.TemporaryOpened)
            return; // never started: nothing was written
        file.TemporaryOpened = false;
        std::error_code ec;
        if (!file.Keep) {
            std::filesystem::remove(file.TemporaryName, ec);
            return;
        }
        const std::string finalName = ToLibraryFileName(file.FileName);
        std::filesystem::rename(file.TemporaryName, finalName, ec);
        if (ec) {
            std::filesystem::remove(file.TemporaryName, ec);
            throw FFmpegException(file.FileName + ": " + ec.message());
        }
        return;
    }
    if (writesFile && !file.FileName.empty()) {
        std::error_code ec;
        const std::filesystem::path path(file.FileName);
        if (std::filesystem::is_regular_file(path, ec) &&
            std::filesystem::file_size(path, ec) == 0 && !ec)
            std::filesystem::remove(path, ec);
    }
}

void TCustomFFmpeg::OpenTemporaryOutputs() {
    for (TOutputFile& file : outputFiles_) {
        if (file.TemporaryName.empty() || file.Ctx->pb != nullptr)
            continue;
        // Opening truncates: what an earlier attempt that was killed left there is replaced.
        const int ret = avio_open(&file.Ctx->pb, file.TemporaryName.c_str(), AVIO_FLAG_WRITE);
        if (ret < 0)
            throw FFmpegException(LibraryErrorText(file.FileName, ret));
        file.TemporaryOpened = true;
    }
}

void TCustomFFmpeg::Close() {
    for (auto& file : outputFiles_)
        CloseOutputFile(file);
    outputFiles_.clear();
    {
        std::lock_guard lk(CodecLock());
        inputFiles_.clear();
    }
    CloseFrameHooks();
}
