// Opening an input file: the demuxer, the stream probe, the start position, the per-stream
// decisions, and the input's parameters left in the pending state for the outputs opened next.

#include "codec_lookup.h"
#include "custom_ffmpeg.h"
#include "error_text.h"
#include "ff_loader.h"
#include "ff_logger.h"
#include "ffmpeg_exception.h"
#include "file_names.h"
#include "str_format.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <filesystem>
#include <system_error>

bool TCustomFFmpeg::OpenInputFile(const std::string& fileName) {
    lastError_.clear();
    const bool ok = OpenInputFileInternal(fileName);
    // The per-file pending settings are used up whatever the outcome.
    Pending.video.codecName.clear();
    Pending.audio.codecName.clear();
    Pending.subtitle.codecName.clear();
    Pending.videoChannel = 0;
    return ok;
}

bool TCustomFFmpeg::OpenInputFileInternal(const std::string& fileName) {
    if (InputCount() >= maxFiles_) {
        lastError_ = StrFormat("max input files %d reached", maxFiles_);
        return false;
    }
    // 1. Forced format; the pending name is used up either way.
    const AVInputFormat* forced = nullptr;
    if (!Pending.formatName.empty()) {
        const std::string name = std::move(Pending.formatName);
        Pending.formatName.clear();
        forced = av_find_input_format(name.c_str());
        if (forced == nullptr)
            throw FFmpegException(StrFormat("Unknown input format: \"%s\"", name.c_str()));
    }
    // 2. The context is made here so that options can be put on it before the open.
    AVFormatContext* raw = avformat_alloc_context();
    if (raw == nullptr)
        throw FFmpegException("avformat_alloc_context failed");
    avp::InputFormatPtr ownedUntilOpen(raw);

    // 4. Decoders forced by name, looked up before the file is touched.
    const AVCodec* forcedVideo = nullptr;
    const AVCodec* forcedAudio = nullptr;
    const AVCodec* forcedSubtitle = nullptr;
    auto strict = [this](AVMediaType kind) {
        return static_cast<int>(Pending.generic.GetInt(kind, "strict"));
    };
    try {
        if (!Pending.video.codecName.empty())
            forcedVideo = FindCodecByName(Pending.video.codecName, AVMEDIA_TYPE_VIDEO, false,
                                          strict(AVMEDIA_TYPE_VIDEO));
        if (!Pending.audio.codecName.empty())
            forcedAudio = FindCodecByName(Pending.audio.codecName, AVMEDIA_TYPE_AUDIO, false,
                                          strict(AVMEDIA_TYPE_AUDIO));
        if (!Pending.subtitle.codecName.empty())
            forcedSubtitle = FindCodecByName(Pending.subtitle.codecName, AVMEDIA_TYPE_SUBTITLE,
                                             false, strict(AVMEDIA_TYPE_SUBTITLE));
    } catch (const FFmpegException& e) {
        lastError_ = e.what();
        return false;
    }
    if (forcedVideo)
        raw->video_codec_id = forcedVideo->id;
    if (forcedAudio)
        raw->audio_codec_id = forcedAudio->id;
    if (forcedSubtitle)
        raw->subtitle_codec_id = forcedSubtitle->id;

    // An empty file would be taken for whatever format its name suggests and then fail with a
    // vaguer probe message; it is plainly not media.
    {
        std::error_code ec;
        const std::filesystem::path path(fileName);
        if (std::filesystem::is_regular_file(path, ec) &&
            std::filesystem::file_size(path, ec) == 0 && !ec) {
            lastError_ = LibraryErrorText(fileName, AVERROR_INVALIDDATA);
            return false;
        }
    }
    // 3. The generic format options for reading, and the demuxer parameters of the pending
    // state (raw and capture demuxers read them; the others leave them alone).
    if (const int r = Pending.generic.ApplyToFormatContext(raw, false); r < 0)
        LogComponent(this, llWarning, LibraryErrorText(fileName, r));
    avp::Dict params =
        Pending.generic.FormatDictionary(false, forced ? forced->priv_class : nullptr);
    if (Pending.audioSampleRate > 0)
        params.set("sample_rate", std::to_string(Pending.audioSampleRate).c_str());
    if (Pending.audioChannels > 0)
        params.set("channels", std::to_string(Pending.audioChannels).c_str());
    if (Pending.frameRate.num > 0 && Pending.frameRate.den > 0)
        params.set("framerate",
                   StrFormat("%d/%d", Pending.frameRate.num, Pending.frameRate.den).c_str());
    if (Pending.frameWidth > 0 && Pending.frameHeight > 0)
        params.set("video_size",
                   StrFormat("%dx%d", Pending.frameWidth, Pending.frameHeight).c_str());
    if (Pending.pixelFormat != AV_PIX_FMT_NONE)
        params.set("pixel_format", av_get_pix_fmt_name(Pending.pixelFormat));
    if (Pending.videoChannel != 0)
        params.set("channel", std::to_string(Pending.videoChannel).c_str());
    if (!Pending.tvStandard.empty())
        params.set("standard", Pending.tvStandard.c_str());
    // 8. Looping is the image demuxer's own option.
    if (Pending.loopInput)
        params.set("loop", "1");

    // 5-6. Open the file. On failure the library frees the context itself.
    raw->flags |= AVFMT_FLAG_NONBLOCK;
    if (Pending.pgmyuvCompat)
        raw->video_codec_id = AV_CODEC_ID_PGMYUV;
    ownedUntilOpen.release();
    int ret = avformat_open_input(&raw, ToLibraryFileName(fileName).c_str(), forced, params.addr());
    if (ret < 0) {
        lastError_ = LibraryErrorText(fileName, ret);
        return false;
    }
    avp::InputFormatPtr ic(raw);

    // 7. Program selection.
    if (Pending.programId != 0) {
        const int id = Pending.programId;
        Pending.programId = 0;
        bool found = false;
        for (unsigned i = 0; i < ic->nb_streams; ++i)
            ic->streams[i]->discard = AVDISCARD_ALL;
        for (unsigned p = 0; p < ic->nb_programs; ++p) {
            AVProgram* program = ic->programs[p];
            if (program->id == id) {
                found = true;
                for (unsigned k = 0; k < program->nb_stream_indexes; ++k)
                    ic->streams[program->stream_index[k]]->discard = AVDISCARD_DEFAULT;
            } else {
                program->discard = AVDISCARD_ALL;
            }
        }
        if (!found) {
            lastError_ = "Specified program id not found";
            return false;
        }
    }

    // 9. Probe the streams; codecs are opened while probing, hence the lock.
    {
        std::lock_guard lk(CodecLock());
        ret = avformat_find_stream_info(ic.get(), nullptr);
    }
    if (ret < 0 && Pending.jobLogLevel >= 0) {
        lastError_ = StrFormat("%s: could not find codec parameters", fileName.c_str());
        LogComponent(this, llVerbose, lastError_);
        return false;
    }

    // 10. Start position.
    int64_t timestamp = Pending.startTimeUs;
    if (ic->start_time != AV_NOPTS_VALUE)
        timestamp += ic->start_time;
    if (Pending.startTimeUs != 0) {
        ret = avformat_seek_file(ic.get(), -1, INT64_MIN, timestamp, timestamp, 0);
        if (ret < 0 && Pending.jobLogLevel > 0)
            LogComponentFmt(this, llVerbose, "%s: could not seek to position %0.3f",
                            fileName.c_str(), static_cast<double>(timestamp) / AV_TIME_BASE);
    }
    Pending.startTimeUs = 0;

    // 11. Per stream: forced decoders, disabled kinds, and the input's parameters as the
    // defaults of the outputs opened next.
    TInputFile file;
    file.ForcedDecoders.assign(ic->nb_streams, nullptr);
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        AVStream* st = ic->streams[i];
        switch (st->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            file.ForcedDecoders[i] = forcedVideo;
            LogFrameRateNotice(st);
            if (Pending.video.disabled)
                st->discard = AVDISCARD_ALL;
            else if (Pending.videoDiscard != 0)
                st->discard = static_cast<AVDiscard>(Pending.videoDiscard);
            break;
        case AVMEDIA_TYPE_AUDIO:
            file.ForcedDecoders[i] = forcedAudio;
            if (Pending.audio.disabled)
                st->discard = AVDISCARD_ALL;
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            file.ForcedDecoders[i] = forcedSubtitle;
            if (Pending.subtitle.disabled)
                st->discard = AVDISCARD_ALL;
            break;
        case AVMEDIA_TYPE_DATA:
        case AVMEDIA_TYPE_ATTACHMENT:
            break;
        default:
            throw FFmpegException("invalid codec_type");
        }
    }
    TakeInputStreamDefaults(ic.get());

    // 12. The longest input sets the expected duration.
    if (ic->duration != AV_NOPTS_VALUE && ic->duration > totalDuration_)
        totalDuration_ = ic->duration;

    // 13. Enter the file.
    file.TsOffsetUs =
        Pending.copyTimestamps ? Pending.inputTsOffsetUs : Pending.inputTsOffsetUs - timestamp;
    file.TsScale = Pending.nextInputTsScale;
    Pending.nextInputTsScale = {};
    file.FileName = fileName;
    // 14. The file's description, through the library's log.
    if (Pending.jobLogLevel >= 0)
        av_dump_format(ic.get(), InputCount(), ToLibraryFileName(fileName).c_str(), 0);
    file.Ctx = std::move(ic);
    inputFiles_.push_back(std::move(file));
    return true;
}

// The rate the codec states and the rate the container's timestamps show may differ (a field
// rate, a variable rate); the output takes the container's.
void TCustomFFmpeg::LogFrameRateNotice(const AVStream* st) {
    const AVRational codec = st->avg_frame_rate;
    const AVRational real = st->r_frame_rate;
    if (Pending.jobLogLevel < 0 || codec.num <= 0 || codec.den <= 0 || real.num <= 0 ||
        real.den <= 0 || av_cmp_q(codec, real) == 0)
        return;
    LogComponentFmt(this, llInfo,
                    "Seems stream %d codec frame rate differs from container frame rate: %2.2f "
                    "(%d/%d) -> %2.2f (%d/%d)",
                    st->index, av_q2d(codec), codec.num, codec.den, av_q2d(real), real.num,
                    real.den);
}

void TCustomFFmpeg::TakeInputStreamDefaults(AVFormatContext* ic) {
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const AVStream* st = ic->streams[i];
        const AVCodecParameters* par = st->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            Pending.frameWidth = par->width;
            Pending.frameHeight = par->height;
            AVRational sar =
                st->sample_aspect_ratio.num ? st->sample_aspect_ratio : par->sample_aspect_ratio;
            if (par->width != 0 && par->height != 0)
                Pending.aspectRatio = sar.num ? av_q2d(sar) * par->width / par->height
                                              : static_cast<double>(par->width) / par->height;
            else if (sar.num == 0)
                Pending.aspectRatio = 4.0 / 3.0;
            const auto format = static_cast<AVPixelFormat>(par->format);
            Pending.pixelFormat = format == AV_PIX_FMT_NONE ? AV_PIX_FMT_YUV420P : format;
            Pending.frameRate = st->r_frame_rate;
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            Pending.audioChannels = par->ch_layout.nb_channels;
            Pending.audioChannelLayoutMask =
                par->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? par->ch_layout.u.mask : 0;
            Pending.audioSampleRate = par->sample_rate;
            Pending.sampleFormat = static_cast<AVSampleFormat>(par->format);
        }
    }
}
