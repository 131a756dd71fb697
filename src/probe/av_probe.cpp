/*
 * Opens a media file, or takes a context that is already open, and reports its format, tags and
 * streams. LoadFile opens the input and probes stream information under the codec lock.
 * AnalyseContext then counts streams by type, finds the first of each type and works out the file
 * size. Each later query reads from these counts or from the context. With no context, a query
 * reports "file not loaded." and returns empty results. TAVProbe adds a default stream, video
 * before audio, and the start time taken from it.
 */
#include "av_probe.h"

#include "error_text.h"
#include "ff_loader.h"
#include "ff_logger.h"
#include "ffmpeg_exception.h"
#include "file_names.h"
#include "log_level.h"
#include "probe_text_helpers.h"
#include "str_format.h"

extern "C" {
#include <libavutil/parseutils.h>
}

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

namespace {

const char* const kNotLoaded = "file not loaded.";

// A context that was allocated but not yet handed to avformat_open_input.
struct UnopenedContextDeleter {
    void operator()(AVFormatContext* c) const { avformat_free_context(c); }
};
using UnopenedContextPtr = std::unique_ptr<AVFormatContext, UnopenedContextDeleter>;

// The leading number of a tag such as "2009-05-01" or "3/12"; 0 when it has none.
int LeadingNumber(const std::string& text) {
    // strtol stops at the first character that is not a digit, so "2009-05-01" gives 2009 and
    // "3/12" gives 3. Text that does not start with a number gives 0.
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

int64_t CreationTimeSeconds(const AVDictionary* tags) {
    const std::string text = GetMetadataValue(tags, "creation_time");
    if (text.empty())
        return 0;
    int64_t us = 0;
    // With duration set to 0, av_parse_time reads the text as a date and returns microseconds. A
    // missing or unreadable tag gives 0 seconds.
    if (av_parse_time(&us, text.c_str(), 0) < 0)
        return 0;
    return us / 1000000;
}

// A zero denominator would make every conversion of the stream's times meaningless; the repair
// stays on the stream so that later readers see the same base.
void RepairTimeBase(AVStream* stream) {
    AVRational& tb = stream->time_base;
    // Example: 1/0 becomes 1/1, and 0/0 becomes 0/1.
    if (tb.den == 0) {
        tb.den = tb.num;
        if (tb.den == 0)
            tb.den = 1;
    }
}

int64_t ToMicroseconds(int64_t value, AVRational timeBase) {
    // An unset value becomes -1. Example: 90000 in base 1/90000 gives 1000000.
    return value == AV_NOPTS_VALUE ? -1 : av_rescale_q(value, timeBase, AV_TIME_BASE_Q);
}

// The size the container reports: -1 when it cannot tell, 0 for inputs without a file.
int64_t ContainerFileSize(const AVFormatContext* context) {
    if (!context->pb || (context->iformat && (context->iformat->flags & AVFMT_NOFILE)))
        return 0;
    const int64_t size = avio_size(context->pb);
    return size < 0 ? -1 : size;
}

} // namespace

TCustomAVProbe::TCustomAVProbe(TFFBaseComponent* owner) : TFFBaseComponent(owner) {}

// Releases an owned context, under the codec lock, before the probe goes away.
TCustomAVProbe::~TCustomAVProbe() {
    TCustomAVProbe::CloseFile();
}

// Throws on the first library that is missing, checked in the order codec, format, util, swscale.
void TCustomAVProbe::CheckLibrariesLoaded() const {
    static const struct {
        TLibrary lib;
        const char* message;
    } kNeeded[] = {
        {libAVCodec, "LibAVCodec not loaded."},
        {libAVFormat, "LibAVFormat not loaded."},
        {libAVUtil, "LibAVUtil not loaded."},
        {libSwScale, "LibSwScale not loaded."},
    };
    for (const auto& needed : kNeeded)
        if (!FFLoader().IsLibLoaded(needed.lib))
            throw FFmpegException(needed.message);
}

// Any file that is already open is closed first, so a failure leaves the probe empty. An unknown
// forced format fails before anything is opened. A failed stream-information probe closes the file
// again and leaves a message in lastErrMsg_. forcedFormatName_ is stored only on success.
bool TCustomAVProbe::LoadFile(const std::string& fileName, const std::string& forcedFormatName) {
    CheckLibrariesLoaded();
    CloseFile();

    const AVInputFormat* format = nullptr;
    if (!forcedFormatName.empty()) {
        format = av_find_input_format(forcedFormatName.c_str());
        if (!format) {
            lastErrMsg_ = StrFormat("Unknown input format: %s", forcedFormatName.c_str());
            return false;
        }
    }

    const std::string libraryName = ToLibraryFileName(fileName);
    // The context is allocated here and handed to the open, which takes it over: it becomes the
    // opened context on success and is freed by the open on failure. Reads stay blocking: the
    // stream-information probe below needs whole answers, and a non-blocking input would have it
    // retry instead of wait.
    UnopenedContextPtr allocated(avformat_alloc_context());
    if (!allocated) {
        ReportError(AV_LOG_ERROR, LibraryErrorText(fileName, AVERROR(ENOMEM)));
        return false;
    }
    AVFormatContext* context = allocated.release();
    const int opened = avformat_open_input(&context, libraryName.c_str(), format, nullptr);
    if (opened < 0) {
        ReportError(AV_LOG_ERROR, LibraryErrorText(fileName, opened));
        CloseFile();
        return false;
    }
    // From here on the probe owns the context. CloseFile frees it through ownedContext_.
    ownedContext_.reset(context);
    formatContext_ = context;

    int found;
    {
        std::lock_guard lk(CodecLock());
        found = avformat_find_stream_info(context, nullptr);
    }
    if (found < 0) {
        lastErrMsg_ = StrFormat("%s: could not find codec parameters", fileName.c_str());
        CloseFile();
        return false;
    }

    AnalyseContext();
    forcedFormatName_ = forcedFormatName;
    return true;
}

void TCustomAVProbe::CloseFile() {
    forcedFormatName_.clear();
    if (formatContext_) {
        if (ownedContext_) {
            // Closing frees the codec contexts the stream-information probe opened.
            std::lock_guard lk(CodecLock());
            ownedContext_.reset();
        }
        formatContext_ = nullptr;
    }
    AnalyseContext();
}

// The context is used but not owned: ownedContext_ stays empty, so CloseFile only forgets the
// pointer, and the caller still has to close the context itself.
void TCustomAVProbe::AttachContext(AVFormatContext* context) {
    CheckLibrariesLoaded();
    CloseFile();
    formatContext_ = context;
    AnalyseContext();
}

// Every count and index starts at -1, meaning no file. With a context, the type counts start at 0,
// and each first index stays -1 until a stream of that type is found.
void TCustomAVProbe::AnalyseContext() {
    fileSize_ = -1;
    streamCount_ = -1;
    programCount_ = -1;
    audioStreamCount_ = -1;
    videoStreamCount_ = -1;
    subtitleStreamCount_ = -1;
    firstAudioStreamIndex_ = -1;
    firstVideoStreamIndex_ = -1;
    firstSubtitleStreamIndex_ = -1;
    if (!formatContext_)
        return;

    fileSize_ = ContainerFileSize(formatContext_);
    // A size of 0 or less from the container is retried with the size of the file on disk. Errors
    // from the file system leave -1.
    if (fileSize_ <= 0 && formatContext_->url) {
        // Some inputs (pipes, formats that never ask) leave the size unknown; a plain file
        // still has one.
        namespace fs = std::filesystem;
        const fs::path path(FromLibraryFileName(formatContext_->url));
        std::error_code ec;
        if (!path.empty() && fs::exists(path, ec) && !fs::is_directory(path, ec)) {
            const auto size = fs::file_size(path, ec);
            fileSize_ = ec ? -1 : static_cast<int64_t>(size);
        }
    }

    streamCount_ = static_cast<int>(formatContext_->nb_streams);
    programCount_ = static_cast<int>(formatContext_->nb_programs);
    audioStreamCount_ = 0;
    videoStreamCount_ = 0;
    subtitleStreamCount_ = 0;
    for (int i = 0; i < streamCount_; ++i) {
        switch (formatContext_->streams[i]->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            ++videoStreamCount_;
            if (firstVideoStreamIndex_ < 0)
                firstVideoStreamIndex_ = i;
            break;
        case AVMEDIA_TYPE_AUDIO:
            ++audioStreamCount_;
            if (firstAudioStreamIndex_ < 0)
                firstAudioStreamIndex_ = i;
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            ++subtitleStreamCount_;
            if (firstSubtitleStreamIndex_ < 0)
                firstSubtitleStreamIndex_ = i;
            break;
        default:
            break;
        }
    }
}

// Logs the message at the level mapped from the library's level, and keeps it as the last error.
void TCustomAVProbe::ReportError(int libraryLevel, const std::string& message) {
    LogComponent(this, LibraryToLogLevel(libraryLevel), message);
    lastErrMsg_ = message;
}

// Container times are in microseconds, and an unset one becomes -1. Year comes from the "date"
// tag, or from "year" when "date" is empty.
void TCustomAVProbe::GetFileStreamInfo(TFileStreamInfo& info) {
    info = TFileStreamInfo{};
    if (!formatContext_) {
        ReportError(AV_LOG_WARNING, kNotLoaded);
        return;
    }
    const AVFormatContext* c = formatContext_;
    info.StartTime = c->start_time == AV_NOPTS_VALUE ? -1 : c->start_time;
    info.Duration = c->duration == AV_NOPTS_VALUE ? -1 : c->duration;
    info.BitRate = c->bit_rate;
    info.TimeStamp = CreationTimeSeconds(c->metadata);
    std::string year = GetMetadataValue(c->metadata, "date");
    if (year.empty())
        year = GetMetadataValue(c->metadata, "year");
    info.Year = LeadingNumber(year);
    info.Track = LeadingNumber(GetMetadataValue(c->metadata, "track"));
    info.Title = GetMetadataValue(c->metadata, "title");
    info.Author = GetMetadataValue(c->metadata, "author");
    info.Copyright = GetMetadataValue(c->metadata, "copyright");
    info.Comment = GetMetadataValue(c->metadata, "comment");
    info.Album = GetMetadataValue(c->metadata, "album");
    info.Genre = GetMetadataValue(c->metadata, "genre");
}

// A negative index picks the first stream of the requested type. The messages speak of audio for
// audio and of video for any other type.
AVStream* TCustomAVProbe::SelectStream(int index, AVMediaType type) {
    const bool audio = type == AVMEDIA_TYPE_AUDIO;
    if (!formatContext_) {
        ReportError(AV_LOG_WARNING, kNotLoaded);
        return nullptr;
    }
    if (index < 0) {
        index = audio ? firstAudioStreamIndex_ : firstVideoStreamIndex_;
        if (index < 0) {
            ReportError(AV_LOG_ERROR, audio ? "no audio stream." : "no video stream.");
            return nullptr;
        }
    } else if (index >= streamCount_) {
        ReportError(AV_LOG_ERROR, StrFormat("stream index #%d is invalid.", index));
        return nullptr;
    }
    AVStream* stream = formatContext_->streams[index];
    if (stream->codecpar->codec_type != type) {
        ReportError(AV_LOG_ERROR, audio ? StrFormat("stream #%d is not audio stream.", index)
                                        : StrFormat("stream #%d is not video stream.", index));
        return nullptr;
    }
    return stream;
}

namespace {

// The fields the audio and the video record share, in their order; repairs the time base first.
template <typename TInfo>
void FillCommonStreamInfo(AVStream* stream, TInfo& info) {
    const AVCodecParameters* par = stream->codecpar;
    info.Language = GetMetadataValue(stream->metadata, "language");
    info.CodecName = CodecDescription(par, false);
    // The time base is repaired before the times are converted, so that ToMicroseconds never
    // divides by a zero denominator.
    RepairTimeBase(stream);
    info.StartTime = stream->start_time;
    info.StartTimeUS = ToMicroseconds(stream->start_time, stream->time_base);
    info.Duration = stream->duration;
    info.DurationUS = ToMicroseconds(stream->duration, stream->time_base);
    info.BitRate = par->bit_rate;
}

} // namespace

void TCustomAVProbe::GetAudioStreamInfo(int streamIndex, TAudioStreamInfo& info) {
    info = TAudioStreamInfo{};
    AVStream* stream = SelectStream(streamIndex, AVMEDIA_TYPE_AUDIO);
    if (!stream)
        return;
    FillCommonStreamInfo(stream, info);
    const AVCodecParameters* par = stream->codecpar;
    info.Channels = par->ch_layout.nb_channels;
    info.SampleRate = par->sample_rate;
    info.SampleFormat = par->format;
}

void TCustomAVProbe::GetVideoStreamInfo(int streamIndex, TVideoStreamInfo& info) {
    info = TVideoStreamInfo{};
    AVStream* stream = SelectStream(streamIndex, AVMEDIA_TYPE_VIDEO);
    if (!stream)
        return;
    FillCommonStreamInfo(stream, info);
    const AVCodecParameters* par = stream->codecpar;
    info.Height = par->height;
    info.Width = par->width;
    const AVRational sar = par->sample_aspect_ratio;
    // No ratio (0/1) gives 0, and so does a picture without height instead of a division by 0.
    info.DisplayAspectRatio =
        sar.num == 0 || sar.den == 0 || par->height == 0
            ? 0.0f
            : static_cast<float>(static_cast<double>(sar.num) / sar.den * par->width / par->height);
    info.PixelFormat = par->format;
    info.FrameRateNum = stream->r_frame_rate.num;
    info.FrameRateDen = stream->r_frame_rate.den;
}

std::string TCustomAVProbe::FileName() {
    if (!formatContext_) {
        ReportError(AV_LOG_WARNING, kNotLoaded);
        return {};
    }
    // A context without a URL gives an empty name.
    return FromLibraryFileName(formatContext_->url ? formatContext_->url : "");
}

std::string TCustomAVProbe::FormatName() {
    if (!formatContext_) {
        ReportError(AV_LOG_WARNING, kNotLoaded);
        return {};
    }
    const AVInputFormat* format = formatContext_->iformat;
    return format && format->name ? format->name : "";
}

std::string TCustomAVProbe::FormatLongName() {
    if (!formatContext_) {
        ReportError(AV_LOG_WARNING, kNotLoaded);
        return {};
    }
    const AVInputFormat* format = formatContext_->iformat;
    return format && format->long_name ? format->long_name : "";
}

TAVProbe::TAVProbe(TFFBaseComponent* owner) : TCustomAVProbe(owner) {}

TAVProbe::~TAVProbe() {
    TAVProbe::CloseFile();
}

// Clears the fields this class adds before the base class closes the file; they stay at -1 until
// another file is analysed.
void TAVProbe::CloseFile() {
    defaultStreamIndex_ = -1;
    startPTS_ = -1;
    TCustomAVProbe::CloseFile();
}

void TAVProbe::AnalyseContext() {
    TCustomAVProbe::AnalyseContext();
    // The default stream is the first video stream, then the first audio stream, then -1.
    defaultStreamIndex_ = FirstVideoStreamIndex() >= 0   ? FirstVideoStreamIndex()
                          : FirstAudioStreamIndex() >= 0 ? FirstAudioStreamIndex()
                                                         : -1;
    const AVFormatContext* context = FormatContext();
    if (!context)
        return;
    // With a default stream, its own start_time is taken, in that stream's time base. Without one,
    // the container's start_time is taken. An unset value becomes 0.
    const int64_t start = defaultStreamIndex_ >= 0
                              ? context->streams[defaultStreamIndex_]->start_time
                              : context->start_time;
    startPTS_ = start == AV_NOPTS_VALUE ? 0 : start;
}
