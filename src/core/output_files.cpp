// Opening an output file and the stream constructors: which kinds of stream the file gets, each
// stream's encoder and settings from the pending state, and the file opened for writing.

#include "codec_lookup.h"
#include "custom_ffmpeg.h"
#include "error_text.h"
#include "ff_logger.h"
#include "ffmpeg_exception.h"
#include "file_names.h"
#include "str_format.h"
#include "temporary_output.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// What every stream constructor does last: the stream takes its language, and the kind's pending
// per-stream settings are used up, so the next stream of that kind starts from the defaults.
void ConsumeStreamPending(AVStream* stream, TStreamPending& p) {
    if (!p.language.empty())
        av_dict_set(&stream->metadata, "language", p.language.c_str(), 0);
    p.language.clear();
    p.disabled = false;
    p.codecName.clear();
    p.streamCopy = false;
    p.codecTag = 0;
}

// The full-range (JPEG) format of a planar limited-range YUV format, else the format itself.
AVPixelFormat FullRangeTwin(AVPixelFormat f) {
    switch (f) {
    case AV_PIX_FMT_YUV420P:
        return AV_PIX_FMT_YUVJ420P;
    case AV_PIX_FMT_YUV422P:
        return AV_PIX_FMT_YUVJ422P;
    case AV_PIX_FMT_YUV444P:
        return AV_PIX_FMT_YUVJ444P;
    default:
        return f;
    }
}

// Formats whose default "video" is an embedded cover picture (an audio file with album art):
// a converted film must not become one picture per frame there, so only audio is made.
bool VideoIsCoverArt(const AVOutputFormat* fmt) {
    return fmt->video_codec == AV_CODEC_ID_PNG && fmt->audio_codec != AV_CODEC_ID_NONE;
}

template <typename T, typename End>
bool ListHas(const T* list, T value, End isEnd) {
    if (list == nullptr)
        return true;
    for (; !isEnd(*list); ++list)
        if (*list == value)
            return true;
    return false;
}

// The nearest supported rate; the first of equally near ones.
int NearestSampleRate(const int* rates, int wanted) {
    int best = rates[0];
    for (const int* r = rates; *r != 0; ++r)
        if (std::abs(*r - wanted) < std::abs(best - wanted))
            best = *r;
    return best;
}

// "start,end,q/start,end,q/...": q >= 1 a fixed quantiser, q <= 0 a quality factor of -q/100.
void ParseRcOverride(const std::string& text, AVCodecContext* enc) {
    std::vector<RcOverride> entries;
    size_t pos = 0;
    while (pos <= text.size() && !text.empty()) {
        const size_t slash = text.find('/', pos);
        const std::string item =
            text.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        int start = 0, end = 0, q = 0, used = 0;
        if (std::sscanf(item.c_str(), "%d,%d,%d%n", &start, &end, &q, &used) != 3 ||
            static_cast<size_t>(used) != item.size())
            throw FFmpegException("error parsing rc_override");
        RcOverride r{};
        r.start_frame = start;
        r.end_frame = end;
        if (q > 0) {
            r.qscale = q;
            r.quality_factor = 1.0f;
        } else {
            r.qscale = 0;
            r.quality_factor = -static_cast<float>(q) / 100.0f;
        }
        entries.push_back(r);
        if (slash == std::string::npos)
            break;
        pos = slash + 1;
    }
    if (entries.empty())
        return;
    av_freep(&enc->rc_override);
    enc->rc_override = static_cast<RcOverride*>(av_calloc(entries.size(), sizeof(RcOverride)));
    if (enc->rc_override == nullptr)
        throw FFmpegException("av_calloc failed");
    std::memcpy(enc->rc_override, entries.data(), entries.size() * sizeof(RcOverride));
    enc->rc_override_count = static_cast<int>(entries.size());
}

uint16_t* CopyMatrix(const std::array<uint16_t, 64>& m) {
    auto* out = static_cast<uint16_t*>(av_malloc(sizeof(uint16_t) * 64));
    if (out == nullptr)
        throw FFmpegException("av_malloc failed");
    std::memcpy(out, m.data(), sizeof(uint16_t) * 64);
    return out;
}

// A tag an alias asks for is written only where the muxer takes it for that codec.
bool MuxerTakesTag(const AVOutputFormat* fmt, AVCodecID id, uint32_t tag) {
    return fmt->codec_tag == nullptr || av_codec_get_id(fmt->codec_tag, tag) == id;
}

// The encoder of a stream: the one named, else the format's default for the file name. An id
// without a libavcodec encoder may still have an external one.
TEncoderChoice DefaultEncoder(const AVFormatContext* oc, AVMediaType kind) {
    TEncoderChoice choice;
    const AVCodecID id = av_guess_codec(oc->oformat, nullptr, oc->url, nullptr, kind);
    choice.codec = avcodec_find_encoder(id);
    if (choice.codec == nullptr && HasExternalEncoder(id))
        choice.externalId = id;
    return choice;
}

// Image sequences write one file per picture: the name must say where the number goes. Today's
// image muxer states this only through its "update" option (one file rewritten), not its flags.
bool NeedsFrameNumber(const AVOutputFormat* fmt, const TOptionState& pending) {
    if (fmt->flags & AVFMT_NEEDNUMBER)
        return true;
    if (std::strcmp(fmt->name, "image2") != 0)
        return false;
    for (const auto& [name, value] : pending.generic.PrivateOptions())
        if (name == "update" && value != "0")
            return false;
    return true;
}

} // namespace

int TCustomFFmpeg::OpenOutputFile(const std::string& fileName) {
    lastError_.clear();
    return OpenOutputFileInternal(fileName);
}

TEncoderChoice TCustomFFmpeg::FindEncoderByName(const std::string& name, AVMediaType kind) const {
    const int strict = static_cast<int>(Pending.generic.GetInt(kind, "strict"));
    return FindEncoderChoice(name, kind, strict);
}

int TCustomFFmpeg::OpenOutputFileInternal(const std::string& fileName) {
    if (OutputCount() >= maxFiles_) {
        lastError_ = StrFormat("max output files %d reached", maxFiles_);
        return -1;
    }
    // 1. A pending filter description gives the file's video streams a filter graph.
    const std::string libraryName = ToLibraryFileName(fileName);

    // 3. The format: by name, or guessed from the file name.
    const AVOutputFormat* fmt = nullptr;
    if (!Pending.formatName.empty()) {
        const std::string name = std::move(Pending.formatName);
        Pending.formatName.clear();
        fmt = av_guess_format(name.c_str(), nullptr, nullptr);
        if (fmt == nullptr) {
            lastError_ = StrFormat("Requested output format '%s' is not a suitable output format",
                                   name.c_str());
            return -1;
        }
    } else {
        fmt = av_guess_format(nullptr, libraryName.c_str(), nullptr);
        if (fmt == nullptr) {
            lastError_ =
                StrFormat("Unable to find a suitable output format for '%s'", fileName.c_str());
            return -1;
        }
    }
    // 2, 4. The muxer context with its format (and the format's own option defaults) and the
    // file name.
    AVFormatContext* rawOc = nullptr;
    if (avformat_alloc_output_context2(&rawOc, fmt, nullptr, libraryName.substr(0, 1023).c_str()) <
            0 ||
        rawOc == nullptr)
        throw FFmpegException("avformat_alloc_context failed");
    avp::OutputFormatPtr oc(rawOc);

    // 6. The kinds of stream the file gets.
    bool useVideo = (fmt->video_codec != AV_CODEC_ID_NONE && !VideoIsCoverArt(fmt)) ||
                    !Pending.video.codecName.empty() || Pending.video.streamCopy;
    bool useAudio = fmt->audio_codec != AV_CODEC_ID_NONE || !Pending.audio.codecName.empty() ||
                    Pending.audio.streamCopy;
    bool useSubtitle = fmt->subtitle_codec != AV_CODEC_ID_NONE ||
                       !Pending.subtitle.codecName.empty() || Pending.subtitle.streamCopy;
    if (!inputFiles_.empty()) {
        bool hasVideo = false, hasAudio = false, hasSubtitle = false;
        try {
            CheckInputKinds(hasVideo, hasAudio, hasSubtitle);
        } catch (const std::exception& e) {
            lastError_ = StrFormat("check_audio_video_sub_inputs fail: %s", e.what());
            return -1;
        }
        useVideo = useVideo && hasVideo;
        useAudio = useAudio && hasAudio;
        useSubtitle = useSubtitle && hasSubtitle;
    }
    useVideo = useVideo && !Pending.video.disabled;
    useAudio = useAudio && !Pending.audio.disabled;
    useSubtitle = useSubtitle && !Pending.subtitle.disabled;

    TOutputFile file;
    file.FileName = fileName;
    file.Ctx = std::move(oc);

    // 7. The streams, video first.
    const char* step = "new_video_stream fail: %s";
    try {
        if (useVideo)
            NewVideoStreamIn(file);
        step = "new_audio_stream fail: %s";
        if (useAudio)
            NewAudioStreamIn(file);
        step = "new_subtitle_stream fail: %s";
        if (useSubtitle)
            NewSubtitleStreamIn(file);
    } catch (const std::exception& e) {
        lastError_ = StrFormat(step, e.what());
        return -1;
    }
    // The kinds that were not made still give up their per-stream settings.
    Pending.video.disabled = Pending.audio.disabled = Pending.subtitle.disabled = false;

    AVFormatContext* ctx = file.Ctx.get();
    // 8. The recording time stamp; today's muxers read it as the creation time.
    if (Pending.recordingTimestampSec != 0) {
        const std::time_t t = static_cast<std::time_t>(Pending.recordingTimestampSec);
        std::tm utc{};
        gmtime_r(&t, &utc);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000000Z", &utc);
        av_dict_set(&ctx->metadata, "creation_time", text, 0);
    }
    // 9. Meta-data, last entry first (an earlier entry of the same key is kept).
    for (auto it = Pending.metadata.rbegin(); it != Pending.metadata.rend(); ++it)
        av_dict_set(&ctx->metadata, it->first.c_str(), it->second.c_str(), AV_DICT_DONT_OVERWRITE);
    Pending.metadata.clear();

    // 11. A numbered file name where the format needs one.
    if (NeedsFrameNumber(fmt, Pending) && !av_filename_number_test(libraryName.c_str())) {
        lastError_ = fileName + ": Number syntax expected in filename";
        return -1;
    }
    // 12. The file itself.
    if (!(fmt->flags & AVFMT_NOFILE)) {
        // A plain file is only checked now and opened under its temporary name when the run
        // starts: a waiting task leaves nothing under its final name.
        if (IsPlainOutputFile(libraryName)) {
            if (const int ret = CheckOutputWritable(libraryName); ret < 0) {
                lastError_ = LibraryErrorText(fileName, ret);
                return -1;
            }
            file.TemporaryName = TemporaryOutputName(libraryName);
        } else if (const int ret = avio_open(&ctx->pb, libraryName.c_str(), AVIO_FLAG_WRITE);
                   ret < 0) {
            lastError_ = LibraryErrorText(fileName, ret);
            return -1;
        }
    }
    // 14. Mux timing, looping, the generic format options for muxing. Muxers that know a
    // preload or a loop count have them as options of their own.
    ctx->max_delay = static_cast<int>(Pending.muxMaxDelaySec * AV_TIME_BASE);
    const int64_t preloadUs = static_cast<int64_t>(Pending.muxPreloadSec * AV_TIME_BASE);
    if (ctx->priv_data && av_opt_find(ctx->priv_data, "preload", nullptr, 0, 0))
        av_opt_set_int(ctx->priv_data, "preload", preloadUs, 0);
    if (Pending.loopOutput >= 0 && ctx->priv_data &&
        av_opt_find(ctx->priv_data, "loop", nullptr, 0, 0))
        av_opt_set_int(ctx->priv_data, "loop", Pending.loopOutput, 0);
    ctx->flags |= AVFMT_FLAG_NONBLOCK;
    if (const int ret = Pending.generic.ApplyToFormatContext(ctx, true); ret < 0)
        LogComponent(this, llWarning, LibraryErrorText(fileName, ret));
    // 15. The per-file block is used up.
    Pending.streamIds.fill(0);

    outputFiles_.push_back(std::move(file));
    return OutputCount();
}

void TCustomFFmpeg::CheckInputKinds(bool& hasVideo, bool& hasAudio, bool& hasSubtitle) const {
    for (const TInputFile& in : inputFiles_) {
        for (unsigned i = 0; i < in.Ctx->nb_streams; ++i) {
            switch (in.Ctx->streams[i]->codecpar->codec_type) {
            case AVMEDIA_TYPE_VIDEO:
                hasVideo = true;
                break;
            case AVMEDIA_TYPE_AUDIO:
                hasAudio = true;
                break;
            case AVMEDIA_TYPE_SUBTITLE:
                hasSubtitle = true;
                break;
            case AVMEDIA_TYPE_DATA:
            case AVMEDIA_TYPE_ATTACHMENT:
            case AVMEDIA_TYPE_UNKNOWN:
                break;
            default:
                throw FFmpegException("invalid codec_type of input file");
            }
        }
    }
}

TOutputStream& TCustomFFmpeg::AddOutputStream(TOutputFile& file, AVMediaType kind) {
    AVStream* st = avformat_new_stream(file.Ctx.get(), nullptr);
    if (st == nullptr)
        throw FFmpegException("Could not alloc stream");
    const int index = st->index;
    if (index < kMaxStreams)
        st->id = Pending.streamIds[static_cast<size_t>(index)];
    auto ost = std::make_unique<TOutputStream>();
    ost->Index = index;
    ost->Stream = st;
    ost->Kind = kind;
    st->codecpar->codec_type = kind;
    file.Streams.push_back(std::move(ost));
    return *file.Streams.back();
}

void TCustomFFmpeg::NewVideoStreamIn(TOutputFile& file) {
    TStreamPending& p = Pending.video;
    TOutputStream& ost = AddOutputStream(file, AVMEDIA_TYPE_VIDEO);
    const AVOutputFormat* fmt = file.Ctx->oformat;
    ost.BsfNames = std::move(p.bitstreamFilters);
    p.bitstreamFilters.clear();
    ost.FilterDescription = Pending.videoFilters;
    if (p.codecTag)
        ost.Stream->codecpar->codec_tag = p.codecTag;

    const int w = Pending.frameWidth, h = Pending.frameHeight;
    const double aspect = Pending.aspectRatio;
    const AVRational sar =
        (w != 0 && h != 0) ? av_d2q(aspect * h / w, 255) : av_d2q(aspect * 3 / 4, 255);

    if (p.streamCopy) {
        ost.EncodingNeeded = false;
        ost.Stream->sample_aspect_ratio = sar;
    } else {
        AVRational rate = Pending.frameRate;
        if (rate.num <= 0 || rate.den <= 0)
            rate = AVRational{25, 1};
        const TEncoderChoice choice = p.codecName.empty()
                                          ? DefaultEncoder(file.Ctx.get(), AVMEDIA_TYPE_VIDEO)
                                          : FindEncoderByName(p.codecName, AVMEDIA_TYPE_VIDEO);
        const AVCodec* codec = choice.codec;
        ost.Encoder = codec;
        ost.Enc.reset(avcodec_alloc_context3(codec));
        if (!ost.Enc)
            throw FFmpegException("avcodec_alloc_context3 failed");
        AVCodecContext* enc = ost.Enc.get();
        enc->codec_type = AVMEDIA_TYPE_VIDEO;
        enc->codec_id = codec ? codec->id : fmt->video_codec;
        if (const int ret = Pending.generic.ApplyToCodecContext(enc, true); ret < 0)
            throw FFmpegException(LibraryErrorText("video encoder options", ret));
        // Standard-rate encoders (MPEG-1/2) take the nearest rate they can signal.
        if (codec && codec->supported_framerates && !Pending.forceFps)
            rate = codec->supported_framerates[av_find_nearest_q_idx(rate,
                                                                     codec->supported_framerates)];
        enc->framerate = rate;
        enc->time_base = av_inv_q(rate);
        enc->width = w;
        enc->height = h;
        enc->sample_aspect_ratio = sar;
        ost.Stream->sample_aspect_ratio = sar;
        enc->pix_fmt = Pending.pixelFormat;
        // MJPEG with a relaxed "strict" keeps the limited-range planar formats.
        const bool mjpegKeeps =
            codec && codec->id == AV_CODEC_ID_MJPEG && enc->strict_std_compliance < 0 &&
            (enc->pix_fmt == AV_PIX_FMT_YUV420P || enc->pix_fmt == AV_PIX_FMT_YUV422P);
        // Otherwise MJPEG takes its full-range twin: today's encoder refuses limited range.
        if (codec && codec->id == AV_CODEC_ID_MJPEG && !mjpegKeeps)
            enc->pix_fmt = FullRangeTwin(enc->pix_fmt);
        if (codec && codec->pix_fmts && !mjpegKeeps &&
            !ListHas(codec->pix_fmts, enc->pix_fmt, [](AVPixelFormat f) { return f == -1; }))
            enc->pix_fmt = codec->pix_fmts[0];
        ApplyVideoEncoderSettings(enc);
        if ((Pending.videoGlobalHeader & 1) ||
            (Pending.videoGlobalHeader == 0 && (fmt->flags & AVFMT_GLOBALHEADER)))
            enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (Pending.videoGlobalHeader & 2)
            enc->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
        if (p.codecTag)
            enc->codec_tag = p.codecTag;
        else if (choice.codecTag && MuxerTakesTag(fmt, enc->codec_id, choice.codecTag))
            enc->codec_tag = choice.codecTag;
    }
    ConsumeStreamPending(ost.Stream, p);
    Pending.pixelFormat = AV_PIX_FMT_NONE;
}

// The video settings of the pending state that every encoder takes.
void TCustomFFmpeg::ApplyVideoEncoderSettings(AVCodecContext* enc) {
    if (Pending.intraOnly)
        enc->gop_size = 0;
    if (Pending.qscale > 0 || Pending.sameQuality) {
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        enc->global_quality = static_cast<int>(FF_QP2LAMBDA * Pending.qscale);
    }
    if (Pending.intraMatrix) {
        av_freep(&enc->intra_matrix);
        enc->intra_matrix = CopyMatrix(*Pending.intraMatrix);
    }
    if (Pending.interMatrix) {
        av_freep(&enc->inter_matrix);
        enc->inter_matrix = CopyMatrix(*Pending.interMatrix);
    }
    if (!Pending.rcOverride.empty())
        ParseRcOverride(Pending.rcOverride, enc);
    if (enc->rc_initial_buffer_occupancy == 0)
        enc->rc_initial_buffer_occupancy = enc->rc_buffer_size * 3 / 4;
    enc->intra_dc_precision = Pending.intraDcPrecision - 8;
    if (Pending.psnr)
        enc->flags |= AV_CODEC_FLAG_PSNR;
    if (Pending.pass == 1)
        enc->flags |= AV_CODEC_FLAG_PASS1;
    else if (Pending.pass == 2)
        enc->flags |= AV_CODEC_FLAG_PASS2;
}

void TCustomFFmpeg::NewAudioStreamIn(TOutputFile& file) {
    TStreamPending& p = Pending.audio;
    TOutputStream& ost = AddOutputStream(file, AVMEDIA_TYPE_AUDIO);
    const AVOutputFormat* fmt = file.Ctx->oformat;
    ost.BsfNames = std::move(p.bitstreamFilters);
    p.bitstreamFilters.clear();

    if (p.codecTag)
        ost.Stream->codecpar->codec_tag = p.codecTag;
    if (p.streamCopy) {
        ost.EncodingNeeded = false;
    } else {
        const TEncoderChoice choice = p.codecName.empty()
                                          ? DefaultEncoder(file.Ctx.get(), AVMEDIA_TYPE_AUDIO)
                                          : FindEncoderByName(p.codecName, AVMEDIA_TYPE_AUDIO);
        const AVCodec* codec = choice.codec;
        ost.Encoder = codec;
        ost.Enc.reset(avcodec_alloc_context3(codec));
        if (!ost.Enc)
            throw FFmpegException("avcodec_alloc_context3 failed");
        AVCodecContext* enc = ost.Enc.get();
        enc->codec_type = AVMEDIA_TYPE_AUDIO;
        enc->codec_id = codec                                   ? codec->id
                        : choice.externalId != AV_CODEC_ID_NONE ? choice.externalId
                                                                : fmt->audio_codec;
        if (const int ret = Pending.generic.ApplyToCodecContext(enc, true); ret < 0)
            throw FFmpegException(LibraryErrorText("audio encoder options", ret));
        if (fmt->flags & AVFMT_GLOBALHEADER)
            enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (Pending.audioQuality > -99999) {
            enc->flags |= AV_CODEC_FLAG_QSCALE;
            enc->global_quality = static_cast<int>(FF_QP2LAMBDA * Pending.audioQuality);
        }
        // Channels and layout: the pending layout when it has the pending channel count.
        const int channels = Pending.audioChannels > 0 ? Pending.audioChannels : 2;
        AVChannelLayout layout{};
        if (Pending.audioChannelLayoutMask != 0 &&
            av_popcount64(Pending.audioChannelLayoutMask) == channels)
            av_channel_layout_from_mask(&layout, Pending.audioChannelLayoutMask);
        else
            av_channel_layout_default(&layout, channels);
        // An encoder with a list of layouts takes one of them: the same count when it has one.
        if (codec && codec->ch_layouts) {
            bool supported = false;
            const AVChannelLayout* sameCount = nullptr;
            for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels != 0; ++l) {
                if (av_channel_layout_compare(l, &layout) == 0)
                    supported = true;
                if (sameCount == nullptr && l->nb_channels == channels)
                    sameCount = l;
            }
            if (!supported) {
                av_channel_layout_uninit(&layout);
                const AVChannelLayout* pick = sameCount;
                if (pick == nullptr) {
                    // The widest layout that does not exceed the input's channels, else the first.
                    pick = codec->ch_layouts;
                    for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels != 0; ++l)
                        if (l->nb_channels <= channels && l->nb_channels > pick->nb_channels)
                            pick = l;
                }
                av_channel_layout_copy(&layout, pick);
            }
        }
        av_channel_layout_uninit(&enc->ch_layout);
        enc->ch_layout = layout;

        enc->sample_fmt = Pending.sampleFormat;
        if (codec && codec->sample_fmts &&
            (enc->sample_fmt == AV_SAMPLE_FMT_NONE ||
             !ListHas(codec->sample_fmts, enc->sample_fmt,
                      [](AVSampleFormat f) { return f == -1; })))
            enc->sample_fmt = codec->sample_fmts[0];
        if (enc->sample_fmt == AV_SAMPLE_FMT_NONE)
            enc->sample_fmt = AV_SAMPLE_FMT_S16;

        enc->sample_rate = Pending.audioSampleRate > 0 ? Pending.audioSampleRate : 44100;
        if (codec && codec->supported_samplerates &&
            !ListHas(codec->supported_samplerates, enc->sample_rate,
                     [](int r) { return r == 0; })) {
            enc->sample_rate = NearestSampleRate(codec->supported_samplerates, enc->sample_rate);
            LogComponentFmt(this, llWarning,
                            "Requested sampling rate unsupported using closest supported (%d)",
                            enc->sample_rate);
        }
        if (choice.externalId != AV_CODEC_ID_NONE) {
            // An external encoder takes only its own format; a rate it cannot take is said as
            // for any encoder with a list of rates.
            const int wanted = enc->sample_rate;
            DescribeExternalEncoder(choice.externalId, enc);
            if (enc->sample_rate != wanted)
                LogComponentFmt(this, llWarning,
                                "Requested sampling rate unsupported using closest supported (%d)",
                                enc->sample_rate);
        }
        enc->time_base = AVRational{1, enc->sample_rate};
        if (p.codecTag)
            enc->codec_tag = p.codecTag;
        else if (choice.codecTag && MuxerTakesTag(fmt, enc->codec_id, choice.codecTag))
            enc->codec_tag = choice.codecTag;
    }
    ConsumeStreamPending(ost.Stream, p);
}

void TCustomFFmpeg::NewSubtitleStreamIn(TOutputFile& file) {
    TStreamPending& p = Pending.subtitle;
    TOutputStream& ost = AddOutputStream(file, AVMEDIA_TYPE_SUBTITLE);
    const AVOutputFormat* fmt = file.Ctx->oformat;
    ost.BsfNames = std::move(p.bitstreamFilters);
    p.bitstreamFilters.clear();
    if (p.codecTag)
        ost.Stream->codecpar->codec_tag = p.codecTag;
    if (p.streamCopy) {
        ost.EncodingNeeded = false;
    } else {
        // Without a name the format's own subtitle encoder is used, so that a stream the file
        // was given can always be written.
        const AVCodec* codec = p.codecName.empty()
                                   ? DefaultEncoder(file.Ctx.get(), AVMEDIA_TYPE_SUBTITLE).codec
                                   : FindEncoderByName(p.codecName, AVMEDIA_TYPE_SUBTITLE).codec;
        ost.Encoder = codec;
        ost.Enc.reset(avcodec_alloc_context3(codec));
        if (!ost.Enc)
            throw FFmpegException("avcodec_alloc_context3 failed");
        ost.Enc->codec_type = AVMEDIA_TYPE_SUBTITLE;
        ost.Enc->codec_id = codec ? codec->id : fmt->subtitle_codec;
        ost.Enc->time_base = AV_TIME_BASE_Q;
        if (p.codecTag)
            ost.Enc->codec_tag = p.codecTag;
    }
    ConsumeStreamPending(ost.Stream, p);
}

void TCustomFFmpeg::NewVideoStream() {
    if (outputFiles_.empty())
        throw FFmpegException("At least one output file must be specified");
    NewVideoStreamIn(outputFiles_.back());
}

void TCustomFFmpeg::NewAudioStream() {
    if (outputFiles_.empty())
        throw FFmpegException("At least one output file must be specified");
    NewAudioStreamIn(outputFiles_.back());
}

void TCustomFFmpeg::NewSubtitleStream() {
    if (outputFiles_.empty())
        throw FFmpegException("At least one output file must be specified");
    NewSubtitleStreamIn(outputFiles_.back());
}
