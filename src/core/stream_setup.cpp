// Run start: the two stream tables, which input stream feeds each output stream, the per-stream
// set-up for encoding, opening the codecs, the headers and the logged stream mapping.

#include "custom_ffmpeg.h"
#include "ff_loader.h"
#include "ff_logger.h"
#include "ffmpeg_exception.h"
#include "file_names.h"
#include "job_util.h"
#include "str_format.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>

// Builds one flat table of every input stream, file after file. Each file's IstIndex is the
// position of its first stream in that table, so stream j of file f is found at IstIndex + j. For
// example, if file 0 has 2 streams, file 1 gets IstIndex 2 and its stream 0 sits at slot 2. Every
// stream starts with Discard set, meaning no output stream has taken it yet. MapOutputStream
// clears that flag when it picks the stream.
void TCustomFFmpeg::BuildInputStreamTable() {
    inputStreams_.clear();
    const int64_t now = NowUs();
    for (size_t f = 0; f < inputFiles_.size(); ++f) {
        TInputFile& file = inputFiles_[f];
        file.IstIndex = static_cast<int>(inputStreams_.size());
        file.NbStreams = static_cast<int>(file.Ctx->nb_streams);
        file.EofReached = false;
        file.TryAgain = false;
        for (unsigned i = 0; i < file.Ctx->nb_streams; ++i) {
            auto ist = std::make_unique<TInputStream>();
            ist->FileIndex = static_cast<int>(f);
            ist->Index = static_cast<int>(i);
            ist->Stream = file.Ctx->streams[i];
            ist->Discard = true;
            // A forced decoder applies only where the file's ForcedDecoders list reaches this
            // stream index. Any stream past the end of that list gets nullptr.
            ist->Decoder = i < file.ForcedDecoders.size() ? file.ForcedDecoders[i] : nullptr;
            ist->CodecThreads = CodecThreads(ist->Stream->codecpar->codec_type);
            // With real-time reading on, every stream's StartUs gets the same clock value, taken
            // once before the loop.
            if (Pending.readRealTime)
                ist->StartUs = now;
            inputStreams_.push_back(std::move(ist));
        }
    }
}

// Builds the flat list of output streams, then maps them, then sets them up. An output file with
// no streams is dumped and rejected before anything else happens.
void TCustomFFmpeg::BuildOutputStreamTable() {
    outputStreams_.clear();
    int total = 0;
    for (size_t f = 0; f < outputFiles_.size(); ++f) {
        TOutputFile& file = outputFiles_[f];
        if (file.Streams.empty()) {
            av_dump_format(file.Ctx.get(), static_cast<int>(f), file.Ctx->url, 1);
            throw FFmpegException(
                StrFormat("Output file #%d does not contain any stream", static_cast<int>(f)));
        }
        // Counts all output streams, so the explicit map list can be checked to have exactly one
        // entry per output stream.
        total += static_cast<int>(file.Streams.size());
    }
    const auto& maps = Pending.streamMaps;
    if (!maps.empty()) {
        if (static_cast<int>(maps.size()) != total)
            throw FFmpegException("Number of stream maps must match number of output streams");
        // Both the source and the sync stream of each map are range-checked against the input
        // files here. This lets MapOutputStream index the input table directly without further
        // checks.
        for (const TStreamMap& m : maps) {
            if (m.fileIndex < 0 || m.fileIndex >= InputCount() || m.streamIndex < 0 ||
                m.streamIndex >= static_cast<int>(inputFiles_[m.fileIndex].Ctx->nb_streams))
                throw FFmpegException(
                    StrFormat("Could not find input stream #%d.%d", m.fileIndex, m.streamIndex));
            if (m.syncFileIndex < 0 || m.syncFileIndex >= InputCount() || m.syncStreamIndex < 0 ||
                m.syncStreamIndex >= static_cast<int>(inputFiles_[m.syncFileIndex].Ctx->nb_streams))
                throw FFmpegException(StrFormat("Could not find sync stream #%d.%d",
                                                m.syncFileIndex, m.syncStreamIndex));
        }
    }
    // n is the running position over all output files, so map n belongs to the n-th output stream
    // in file order. When no maps are given, -1 selects automatic matching.
    int n = 0;
    for (size_t f = 0; f < outputFiles_.size(); ++f) {
        for (auto& ost : outputFiles_[f].Streams) {
            ost->FileIndex = static_cast<int>(f);
            ost->CodecThreads = CodecThreads(ost->Kind);
            // The list holds plain pointers; the output files keep ownership of the stream
            // objects.
            outputStreams_.push_back(ost.get());
            MapOutputStream(*ost, maps.empty() ? -1 : n);
            ++n;
        }
    }
    // Set-up only starts after every stream has been mapped and listed, because it reads
    // SourceIndex and the stream's position in outputStreams_.
    for (TOutputStream* ost : outputStreams_)
        SetupOutputStream(*ost);
}

// Without maps an output stream takes, among the input streams of its kind that no output stream
// has taken yet, the one the demuxer would pick as the best of its file; failing that the last
// stream of the kind, even if already taken.
void TCustomFFmpeg::MapOutputStream(TOutputStream& ost, int mapIndex) {
    TInputStream* source = nullptr;
    // An explicit map gives the source directly, using the flat index IstIndex + streamIndex. It
    // is rejected if the media kinds differ, for example an audio input mapped to a video output.
    if (mapIndex >= 0) {
        const TStreamMap& m = Pending.streamMaps[static_cast<size_t>(mapIndex)];
        source =
            inputStreams_[static_cast<size_t>(inputFiles_[m.fileIndex].IstIndex + m.streamIndex)]
                .get();
        const AVMediaType inKind = source->Stream->codecpar->codec_type;
        if (inKind != ost.Kind) {
            TOutputFile& file = outputFiles_[static_cast<size_t>(ost.FileIndex)];
            av_dump_format(file.Ctx.get(), ost.FileIndex, file.Ctx->url, 1);
            throw FFmpegException(StrFormat(
                "Codec type mismatch for mapping #%d.%d (%s) -> #%d.%d (%s)", m.fileIndex,
                m.streamIndex, KindName(inKind), ost.FileIndex, ost.Index, KindName(ost.Kind)));
        }
        ost.SyncInput = inputStreams_[static_cast<size_t>(inputFiles_[m.syncFileIndex].IstIndex +
                                                          m.syncStreamIndex)]
                            .get();
    } else {
        // Only streams still marked Discard (not yet taken), not fully discarded by the demuxer,
        // and of the wanted kind are candidates. The first such stream is kept as the fallback.
        TInputStream* firstFree = nullptr;
        for (auto& ist : inputStreams_) {
            AVStream* st = ist->Stream;
            if (!ist->Discard || st->discard == AVDISCARD_ALL ||
                st->codecpar->codec_type != ost.Kind)
                continue;
            if (firstFree == nullptr)
                firstFree = ist.get();
            AVFormatContext* ic = inputFiles_[static_cast<size_t>(ist->FileIndex)].Ctx.get();
            // The candidate wins only if it is the stream the demuxer itself ranks best in its own
            // file. The check runs per candidate, so the first winning stream in table order is
            // the one taken.
            if (av_find_best_stream(ic, ost.Kind, -1, -1, nullptr, 0) == ist->Index) {
                source = ist.get();
                break;
            }
        }
        if (source == nullptr)
            source = firstFree;
        // This last resort walks the whole table and keeps the last stream of the right kind, even
        // if it is already taken. It is used only when no program was selected.
        if (source == nullptr && Pending.programId == 0) {
            for (auto& ist : inputStreams_)
                if (ist->Stream->discard != AVDISCARD_ALL &&
                    ist->Stream->codecpar->codec_type == ost.Kind)
                    source = ist.get();
        }
        if (source == nullptr) {
            TOutputFile& file = outputFiles_[static_cast<size_t>(ost.FileIndex)];
            av_dump_format(file.Ctx.get(), ost.FileIndex, file.Ctx->url, 1);
            throw FFmpegException(
                StrFormat("Could not find input stream matching output stream #%d.%d (%s)",
                          ost.FileIndex, ost.Index, KindName(ost.Kind)));
        }
        // Without a map, the source is also the stream used for sync.
        ost.SyncInput = source;
    }
    // Records the source's position in the flat table. Set-up, subtitle routing and the mapping
    // log all look the source up by this index.
    for (size_t i = 0; i < inputStreams_.size(); ++i)
        if (inputStreams_[i].get() == source)
            ost.SourceIndex = static_cast<int>(i);
    // Marks the source as taken, so the next automatic match moves on to another stream of the
    // same kind.
    source->Discard = false;
    ost.Started = true;
}

void TCustomFFmpeg::SetupOutputStream(TOutputStream& ost) {
    TInputStream& ist = *inputStreams_[static_cast<size_t>(ost.SourceIndex)];
    AVStream* st = ost.Stream;
    // Stream metadata is copied without overwriting entries the output stream already has. The
    // disposition flags, by contrast, are replaced outright.
    av_dict_copy(&st->metadata, ist.Stream->metadata, AV_DICT_DONT_OVERWRITE);
    st->disposition = ist.Stream->disposition;

    if (!ost.EncodingNeeded) {
        SetupStreamCopy(ost, ist);
    } else {
        AVCodecContext* enc = ost.Enc.get();
        enc->bits_per_raw_sample = ist.Stream->codecpar->bits_per_raw_sample;
        enc->chroma_sample_location = ist.Stream->codecpar->chroma_location;
        switch (ost.Kind) {
        case AVMEDIA_TYPE_VIDEO:
            SetupVideoEncoding(ost, ist);
            break;
        case AVMEDIA_TYPE_AUDIO:
            SetupAudioEncoding(ost, ist);
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            // A subtitle that is encoded needs no encoder state here, only a decoded source.
            ist.DecodingNeeded = true;
            break;
        default:
            throw FFmpegException("invalid codec_type of output stream");
        }
        // Runs for every encoded kind; it does nothing unless the encoder has a pass flag set.
        SetupPassLog(ost);
    }
    // Bitstream filters named for the stream, in order.
    for (const std::string& name : ost.BsfNames) {
        const AVBitStreamFilter* filter = av_bsf_get_by_name(name.c_str());
        if (filter == nullptr)
            throw FFmpegException(StrFormat("Unknown bitstream filter %s", name.c_str()));
        AVBSFContext* bsf = nullptr;
        if (av_bsf_alloc(filter, &bsf) < 0)
            throw FFmpegException("av_bsf_alloc failed");
        // Each filter is only allocated here. It gets its input parameters and is initialised in
        // OpenAllCodecs, after the encoders have fixed the stream's codec parameters.
        ost.Bsfs.emplace_back(bsf);
    }
}

// Works out crop, size and pixel-format conversion for one encoded video stream. It builds a
// scaler only when the picture must change.
void TCustomFFmpeg::SetupVideoEncoding(TOutputStream& ost, TInputStream& ist) {
    AVCodecContext* enc = ost.Enc.get();
    const AVCodecParameters* in = ist.Stream->codecpar;
    if (enc->pix_fmt == AV_PIX_FMT_NONE)
        throw FFmpegException("Video pixel format is unknown, stream cannot be encoded");
    TVideoOutState& v = ost.Video;
    v.TopBand = Pending.cropTop;
    v.BottomBand = Pending.cropBottom;
    v.LeftBand = Pending.cropLeft;
    v.RightBand = Pending.cropRight;
    // Crop is on if any one of the four bands is non-zero.
    v.Crop = v.TopBand || v.BottomBand || v.LeftBand || v.RightBand;
    // An encoder size left at zero means "the cropped input size". For example, a 720x576 input
    // with left and right bands of 8 gives 704x576.
    if (enc->width == 0 || enc->height == 0) {
        enc->width = in->width - v.LeftBand - v.RightBand;
        enc->height = in->height - v.TopBand - v.BottomBand;
    }
    const auto inFormat = static_cast<AVPixelFormat>(in->format);
    // Resizing is needed when the encoder's size differs from the cropped input, or when the pixel
    // formats differ. For example, cropped 704x576 yuv420p into a 704x576 yuv420p encoder needs no
    // scaler.
    v.Resize = enc->width != in->width - v.LeftBand - v.RightBand ||
               enc->height != in->height - v.TopBand - v.BottomBand || enc->pix_fmt != inFormat;
    v.SwsFlags = Pending.generic.ScalerFlags();
    // What the scaler starts from: the picture inside the bands, in the input's format.
    v.ScalerInWidth = in->width - v.LeftBand - v.RightBand;
    v.ScalerInHeight = in->height - v.TopBand - v.BottomBand;
    v.ScalerInFormat = inFormat;
    if (v.Resize) {
        v.Scaler.reset(sws_getContext(v.ScalerInWidth, v.ScalerInHeight, inFormat, enc->width,
                                      enc->height, enc->pix_fmt, v.SwsFlags, nullptr, nullptr,
                                      nullptr));
        if (!v.Scaler)
            throw FFmpegException("Cannot get resampling context");
        // The scaler writes into this frame, which is allocated once at the encoder's size and
        // format.
        v.TmpPicture = avp::MakeFrame();
        if (!v.TmpPicture)
            throw FFmpegException("Cannot allocate temp picture, check pix fmt");
        v.TmpPicture->format = enc->pix_fmt;
        v.TmpPicture->width = enc->width;
        v.TmpPicture->height = enc->height;
        if (av_frame_get_buffer(v.TmpPicture.get(), 0) < 0)
            throw FFmpegException("Cannot allocate temp picture, check pix fmt");
        // After scaling, the source's raw bit depth no longer describes the pictures, so the value
        // is cleared.
        enc->bits_per_raw_sample = 0;
    }
    // Encoded video always needs its source decoded.
    ist.DecodingNeeded = true;
    if (!ost.FilterDescription.empty())
        SetupVideoFilter(ost, ist);
}

// Builds the filter graph described for the stream. The graph then takes over cropping and scaling
// from the plain scaler set up before it.
void TCustomFFmpeg::SetupVideoFilter(TOutputStream& ost, TInputStream& ist) {
    AVCodecContext* enc = ost.Enc.get();
    const AVCodecParameters* in = ist.Stream->codecpar;
    const TVideoOutState& v = ost.Video;
    TVideoFilterGraph::TInput input;
    input.width = in->width;
    input.height = in->height;
    input.format = static_cast<AVPixelFormat>(in->format);
    input.timeBase = ist.Stream->time_base;
    // The stream's aspect ratio is preferred; the codec's is used only when the stream gives none
    // (numerator 0).
    input.sampleAspect = ist.Stream->sample_aspect_ratio.num ? ist.Stream->sample_aspect_ratio
                                                             : in->sample_aspect_ratio;
    TVideoFilterGraph::TShape shape;
    shape.cropLeft = v.LeftBand;
    shape.cropTop = v.TopBand;
    shape.cropRight = v.RightBand;
    shape.cropBottom = v.BottomBand;
    shape.width = enc->width;
    shape.height = enc->height;
    shape.encoderFormat = enc->pix_fmt;
    shape.swsFlags = v.SwsFlags;
    lastError_.clear();
    auto graph = std::make_unique<TVideoFilterGraph>();
    std::string error;
    // On failure the graph's error text is kept in lastError_ and added to the message when it is
    // not empty.
    if (!graph->Build(input, shape, ost.FilterDescription, error)) {
        lastError_ = error;
        throw FFmpegException(lastError_.empty() ? std::string("Error opening filters!")
                                                 : "Error opening filters: " + lastError_);
    }
    // The graph decides the picture the encoder gets.
    enc->width = graph->OutputWidth();
    enc->height = graph->OutputHeight();
    // A graph that reports no positive aspect ratio leaves both encoder and stream at their
    // previous values.
    if (const AVRational sar = graph->OutputSampleAspect(); sar.num > 0) {
        enc->sample_aspect_ratio = sar;
        ost.Stream->sample_aspect_ratio = sar;
    }
    // The scaler and its frame are released, and the flags cleared, because the graph now does the
    // cropping and scaling. Leaving them set would change the pictures a second time.
    ost.Video.Scaler.reset();
    ost.Video.TmpPicture.reset();
    ost.Video.Resize = false;
    ost.Video.Crop = false;
    ost.Filter = std::move(graph);
}

// Stream copy: the output stream takes the source's codec parameters, and its packets are
// written as they are read.
void TCustomFFmpeg::SetupStreamCopy(TOutputStream& ost, TInputStream& ist) {
    const AVCodecParameters* in = ist.Stream->codecpar;
    AVCodecParameters* out = ost.Stream->codecpar;
    const AVOutputFormat* fmt = outputFiles_[static_cast<size_t>(ost.FileIndex)].Ctx->oformat;
    // Rejects extra data whose padded size would not fit in an int.
    if (in->extradata_size < 0 ||
        static_cast<uint64_t>(in->extradata_size) + AV_INPUT_BUFFER_PADDING_SIZE > INT_MAX)
        throw FFmpegException("icodec.extradata_size is invalid (too large)");

    // Refused before anything is changed: copied video is never decoded, so nothing that wants
    // its pictures could get them.
    if (ost.Kind == AVMEDIA_TYPE_VIDEO) {
        if (const char* refusal = VideoCopyRefusal())
            throw FFmpegException(refusal);
    } else if (ost.Kind == AVMEDIA_TYPE_AUDIO) {
        if (Pending.audioVolume != 256)
            throw FFmpegException(
                "-acodec copy and -vol are incompatible (frames are not decoded)");
    } else if (ost.Kind != AVMEDIA_TYPE_SUBTITLE) {
        throw FFmpegException("invalid codec_type of output stream");
    }

    // Kept before the parameter copy overwrites them, so a tag and aspect ratio chosen for the
    // output stream can win over the source's.
    const uint32_t ownTag = out->codec_tag;
    const AVRational sar = ost.Stream->sample_aspect_ratio;
    // Copies the extra data into a padded buffer of its own.
    if (avcodec_parameters_copy(out, in) < 0)
        throw FFmpegException("av_mallocz fail");
    // The source's tag only where the muxer would read it as the same codec (or has no table).
    uint32_t tag = ownTag ? ownTag : in->codec_tag;
    // The tag is dropped only when all three hold: the muxer has a tag table, that table maps the
    // tag to a different codec, and the table does have its own tag for this codec. A tag the
    // table does not know for this codec is kept.
    if (tag != 0 && fmt->codec_tag != nullptr &&
        av_codec_get_id(fmt->codec_tag, tag) != in->codec_id &&
        av_codec_get_tag(fmt->codec_tag, in->codec_id) != 0)
        tag = 0;
    out->codec_tag = tag;

    // A time base as fine as one frame (or one sample) when the source's is finer still, so
    // that muxers which store a rate see the real one.
    const AVRational streamTb = ist.Stream->time_base;
    AVRational frameTb{0, 1};
    if (in->codec_type == AVMEDIA_TYPE_VIDEO) {
        const AVRational rate =
            ist.Stream->avg_frame_rate.num ? ist.Stream->avg_frame_rate : ist.Stream->r_frame_rate;
        // The frame duration is the reciprocal of the rate: 30000/1001 fps gives 1001/30000.
        if (rate.num > 0 && rate.den > 0)
            av_reduce(&frameTb.num, &frameTb.den, rate.den, rate.num, INT_MAX);
    } else if (in->codec_type == AVMEDIA_TYPE_AUDIO && in->sample_rate > 0) {
        frameTb = AVRational{1, in->sample_rate};
    }
    // For example, a 1/90000 source at 25 fps gives frameTb 1/25. Since 1/90000 is finer than both
    // 1/25 and 1/1000, the output uses 1/25. A 1/1000 source keeps its own time base, because it
    // is not strictly finer than 1/1000.
    const bool frameFiner =
        frameTb.num > 0 && av_q2d(streamTb) < av_q2d(frameTb) && av_q2d(streamTb) < 1.0 / 1000;
    ost.Stream->time_base = frameFiner ? frameTb : streamTb;
    // The source's time base is kept separately, since the stream's own time base may have been
    // changed above.
    ost.CopySourceTimeBase = streamTb;

    switch (ost.Kind) {
    case AVMEDIA_TYPE_VIDEO:
        // An aspect ratio set on the output stream is used only when the source codec gives none.
        if (sar.num > 0 && in->sample_aspect_ratio.num == 0)
            out->sample_aspect_ratio = sar;
        ost.Stream->sample_aspect_ratio = out->sample_aspect_ratio;
        ost.Stream->avg_frame_rate = ist.Stream->avg_frame_rate;
        ost.Stream->r_frame_rate = ist.Stream->r_frame_rate;
        break;
    case AVMEDIA_TYPE_AUDIO:
        // The block alignment of MP3 and AC-3 packets is not a property of the stream.
        if ((in->codec_id == AV_CODEC_ID_MP3 && out->block_align == 1) ||
            in->codec_id == AV_CODEC_ID_AC3)
            out->block_align = 0;
        break;
    default:
        break;
    }
}

// Returns the message for the first setting that needs decoded video, or nullptr when copying is
// allowed. Checks run in the order shown.
const char* TCustomFFmpeg::VideoCopyRefusal() const {
    if (OnCustomHook)
        return "-vcodec copy and CustomHook are incompatible (frames are not decoded)";
    if (FrameHookModulesInUse())
        return "-vcodec copy and -vhook are incompatible (frames are not decoded)";
    if (HookFlags() & (kHookFlagPreviewWindow | kHookFlagPreviewBitmap))
        return "-vcodec copy and PostHooks are incompatible (frames are not decoded)";
    return nullptr;
}

// The two-pass statistics of an encoded stream: written by pass 1, read by pass 2.
void TCustomFFmpeg::SetupPassLog(TOutputStream& ost) {
    // If both pass flags are set, the pass-1 branch runs and nothing is read.
    AVCodecContext* enc = ost.Enc.get();
    if (!enc || !(enc->flags & (AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2)))
        return;
    const std::string prefix =
        Pending.passLogFilePrefix.empty() ? "ffmpeg2pass" : Pending.passLogFilePrefix;
    // The number is the stream's position in outputStreams_. For example, prefix "ffmpeg2pass" and
    // position 0 give "ffmpeg2pass-0.log". The name is cut to 1023 characters.
    const int number = static_cast<int>(
        std::find(outputStreams_.begin(), outputStreams_.end(), &ost) - outputStreams_.begin());
    ost.PassLogName = StrFormat("%s-%d.log", prefix.c_str(), number).substr(0, 1023);
    const std::string& name = ost.PassLogName;
    if (enc->flags & AV_CODEC_FLAG_PASS1) {
        // The file stays open in PassLog; FreeStreamTables closes it.
        ost.PassLog = std::fopen(name.c_str(), "wb");
        if (ost.PassLog == nullptr)
            throw FFmpegException(
                StrFormat("Cannot write log file %s for pass-1 encoding", name.c_str()));
        return;
    }
    std::ifstream log(name, std::ios::binary);
    if (!log)
        throw FFmpegException(StrFormat(
            "Cannot read file: Error reading log file \"%s\" for pass-2 encoding", name.c_str()));
    try {
        // Reads the whole log into StatsIn in one go.
        ost.StatsIn.assign(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
    } catch (const std::bad_alloc&) {
        throw FFmpegException(StrFormat("Could not allocate file buffer: Error reading log file "
                                        "\"%s\" for pass-2 encoding",
                                        name.c_str()));
    }
    if (log.bad())
        throw FFmpegException(StrFormat(
            "Cannot read file: Error reading log file \"%s\" for pass-2 encoding", name.c_str()));
    // The encoder reads the statistics through a pointer into StatsIn's storage, so StatsIn must
    // stay unchanged while the encoder uses it.
    enc->stats_in = ost.StatsIn.data();
}

void TCustomFFmpeg::SetupAudioEncoding(TOutputStream& ost, TInputStream& ist) {
    AVCodecContext* enc = ost.Enc.get();
    // The FIFO takes its sample format and channel count from the encoder, so these must already
    // be set. 1024 is the initial capacity in samples.
    ost.Audio.Fifo.reset(av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, 1024));
    if (!ost.Audio.Fifo)
        throw FFmpegException("av_fifo_alloc fail");
    ist.DecodingNeeded = true;
}

// Opens encoders first, then every decoder marked as needed, then the bitstream filters. The
// filters come last because they read codec parameters that are final only once the encoders have
// been opened.
void TCustomFFmpeg::OpenAllCodecs() {
    for (TOutputStream* ost : outputStreams_) {
        if (!ost->EncodingNeeded)
            continue;
        TInputStream& ist = *inputStreams_[static_cast<size_t>(ost->SourceIndex)];
        if (ost->Kind == AVMEDIA_TYPE_SUBTITLE) {
            // Text subtitle encoders write the style header the decoder made.
            OpenDecoder(ist);
            const AVCodecContext* dec = ist.Dec.get();
            if (dec->subtitle_header && dec->subtitle_header_size > 0) {
                // The extra zeroed byte leaves the copied header zero-terminated.
                ost->Enc->subtitle_header =
                    static_cast<uint8_t*>(av_mallocz(dec->subtitle_header_size + 1));
                if (!ost->Enc->subtitle_header)
                    throw FFmpegException("av_mallocz fail");
                std::memcpy(ost->Enc->subtitle_header, dec->subtitle_header,
                            dec->subtitle_header_size);
                ost->Enc->subtitle_header_size = dec->subtitle_header_size;
            }
        }
        OpenEncoder(*ost);
        const int ret = avcodec_parameters_from_context(ost->Stream->codecpar, ost->Enc.get());
        if (ret < 0)
            throw FFmpegException(StrFormat("Could not set the parameters of output stream #%d.%d",
                                            ost->FileIndex, ost->Index));
        // The stream's time base and frame rate follow what the opened encoder settled on.
        ost->Stream->time_base = ost->Enc->time_base;
        ost->Stream->avg_frame_rate = ost->Enc->framerate;
    }
    for (auto& ist : inputStreams_)
        if (ist->DecodingNeeded)
            OpenDecoder(*ist);
    for (TOutputStream* ost : outputStreams_) {
        for (auto& bsf : ost->Bsfs) {
            // Each filter reads what the previous one gives.
            const AVCodecParameters* par =
                &bsf == &ost->Bsfs.front() ? ost->Stream->codecpar : (&bsf - 1)->get()->par_out;
            AVBSFContext* ctx = bsf.get();
            if (avcodec_parameters_copy(ctx->par_in, par) < 0)
                throw FFmpegException("avcodec_parameters_copy failed");
            ctx->time_base_in = ost->Stream->time_base;
            if (av_bsf_init(ctx) < 0)
                throw FFmpegException(
                    StrFormat("Error initializing bitstream filter: %s", ctx->filter->name));
        }
    }
}

// Sets each input stream's starting clock to minus the decoder's reorder delay, in microseconds.
// For example, has_b_frames 2 at 25 fps gives -2 * 1000000 / 25 = -80000. A zero frame rate
// numerator, or no decoder, gives 0.
void TCustomFFmpeg::InitInputTimestamps() {
    for (auto& ist : inputStreams_) {
        const AVRational rate = ist->Stream->avg_frame_rate;
        const int delay = ist->Dec ? ist->Dec->has_b_frames : 0;
        ist->Pts = rate.num ? -static_cast<int64_t>(delay * 1000000.0 / av_q2d(rate)) : 0;
        ist->NextPts = AV_NOPTS_VALUE;
        ist->IsStart = true;
    }
}

// Each `map_meta_data` entry: the input file's meta-data onto the output file's, keeping what the
// output already has.
void TCustomFFmpeg::ApplyMetaDataMaps() {
    for (const TMetaDataMap& m : Pending.metaDataMaps) {
        // Both file indexes are checked before any metadata is copied for that entry.
        if (m.outFileIndex < 0 || m.outFileIndex >= OutputCount())
            throw FFmpegException(StrFormat("Invalid output file index %d map_meta_data(%d,%d)",
                                            m.outFileIndex, m.outFileIndex, m.inFileIndex));
        if (m.inFileIndex < 0 || m.inFileIndex >= InputCount())
            throw FFmpegException(StrFormat("Invalid input file index %d map_meta_data(%d,%d)",
                                            m.inFileIndex, m.outFileIndex, m.inFileIndex));
        AVFormatContext* out = outputFiles_[static_cast<size_t>(m.outFileIndex)].Ctx.get();
        const AVFormatContext* in = inputFiles_[static_cast<size_t>(m.inFileIndex)].Ctx.get();
        if (av_dict_copy(&out->metadata, in->metadata, AV_DICT_DONT_OVERWRITE) < 0)
            throw FFmpegException("av_mallocz fail");
    }
}

// Chapters of every input go to every output, cut to the part of the input that is converted.
void TCustomFFmpeg::CopyChapters() {
    // For each input/output pair, tsOff is where conversion starts, in the chapter's time base.
    // For example, a start of 10 s, a file offset of 0 and a base of 1/1000 give tsOff 10000. A
    // chapter from 5000 to 15000 then becomes 0 to 5000.
    for (const TInputFile& inFile : inputFiles_) {
        const AVFormatContext* is = inFile.Ctx.get();
        for (TOutputFile& outFile : outputFiles_) {
            AVFormatContext* os = outFile.Ctx.get();
            for (unsigned c = 0; c < is->nb_chapters; ++c) {
                const AVChapter* in = is->chapters[c];
                const int64_t tsOff = av_rescale_q(Pending.startTimeUs - inFile.TsOffsetUs,
                                                   AV_TIME_BASE_Q, in->time_base);
                const int64_t rt =
                    Pending.recordingTimeUs == INT64_MAX
                        ? INT64_MAX
                        : av_rescale_q(Pending.recordingTimeUs, AV_TIME_BASE_Q, in->time_base);
                // Chapters that end before the start point are skipped.
                if (in->end < tsOff)
                    continue;
                // The first chapter starting after the recorded span ends the loop for this
                // output.
                if (rt != INT64_MAX && in->start > rt + tsOff)
                    break;
                // The chapter is built by hand. On any failure after allocation, it and its
                // metadata are freed before throwing, since nothing else owns it yet.
                auto* out = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
                if (out == nullptr)
                    throw FFmpegException("av_mallocz fail");
                out->id = in->id;
                out->time_base = in->time_base;
                out->start = std::max<int64_t>(0, in->start - tsOff);
                out->end = std::min(rt, in->end - tsOff);
                if (av_dict_copy(&out->metadata, in->metadata, 0) < 0) {
                    av_dict_free(&out->metadata);
                    av_free(out);
                    throw FFmpegException("av_mallocz fail");
                }
                // The library's add function takes an int count, so it works on a copy that is
                // written back only on success.
                int count = static_cast<int>(os->nb_chapters);
                if (av_dynarray_add_nofree(&os->chapters, &count, out) < 0) {
                    av_dict_free(&out->metadata);
                    av_free(out);
                    throw FFmpegException("av_realloc fail");
                }
                os->nb_chapters = static_cast<unsigned>(count);
            }
        }
    }
}

// An all-RTP run logs the session description a receiver needs.
void TCustomFFmpeg::LogSessionDescription() {
    // Logs only when there is at least one output and every output uses the "rtp" format. Any
    // other output, or a failed build, returns quietly.
    if (outputFiles_.empty())
        return;
    std::vector<AVFormatContext*> contexts;
    for (TOutputFile& file : outputFiles_) {
        if (std::strcmp(file.Ctx->oformat->name, "rtp") != 0)
            return;
        contexts.push_back(file.Ctx.get());
    }
    // The description must fit in a fixed 2048-byte buffer.
    char sdp[2048] = {};
    if (av_sdp_create(contexts.data(), static_cast<int>(contexts.size()), sdp, sizeof sdp) < 0)
        return;
    std::string text(sdp);
    // Strips leading and trailing whitespace. Text that is all whitespace becomes empty.
    const size_t first = text.find_first_not_of(" \t\r\n");
    const size_t last = text.find_last_not_of(" \t\r\n");
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    LogComponent(this, llInfo, "SDP:\r\n" + text);
}

void TCustomFFmpeg::WriteHeaders() {
    for (size_t f = 0; f < outputFiles_.size(); ++f) {
        TOutputFile& file = outputFiles_[f];
        // Headers are written file by file. The first failure logs the stream mapping and the
        // error, then throws, leaving later files without headers. HeaderWritten marks each file
        // that succeeded.
        const int ret = avformat_write_header(file.Ctx.get(), nullptr);
        if (ret < 0) {
            LogStreamMapping();
            const std::string msg = StrFormat(
                "Could not write header for output file #%d (incorrect codec parameters ?)",
                static_cast<int>(f));
            LogComponent(this, llError, msg);
            throw FFmpegException(msg);
        }
        file.HeaderWritten = true;
    }
    // The session description is logged only after every header has been written.
    LogSessionDescription();
}

void TCustomFFmpeg::LogStreamMapping() {
    for (size_t f = 0; f < outputFiles_.size(); ++f)
        av_dump_format(outputFiles_[f].Ctx.get(), static_cast<int>(f), outputFiles_[f].Ctx->url, 1);
    if (Pending.jobLogLevel < 0)
        return;
    LogComponent(this, llVerbose, "Stream mapping:");
    for (TOutputStream* ost : outputStreams_) {
        // Output streams that have no source are left out.
        if (ost->SourceIndex < 0)
            continue;
        const TInputStream& ist = *inputStreams_[static_cast<size_t>(ost->SourceIndex)];
        std::string line = StrFormat("  Stream #%d.%d -> #%d.%d (%s)", ist.FileIndex, ist.Index,
                                     ost->FileIndex, ost->Index, KindName(ost->Kind));
        // The sync stream is named only when it differs from the source.
        if (ost->SyncInput && ost->SyncInput != &ist)
            line +=
                StrFormat(" [sync #%d.%d (%s)]", ost->SyncInput->FileIndex, ost->SyncInput->Index,
                          KindName(ost->SyncInput->Stream->codecpar->codec_type));
        LogComponent(this, llVerbose, line);
    }
}

// Releases per-stream resources and empties both tables. The output stream objects themselves
// remain owned by their output files; only the pointer list is cleared.
void TCustomFFmpeg::FreeStreamTables() {
    for (TOutputStream* ost : outputStreams_) {
        ost->Video.Scaler.reset();
        ost->Video.TmpPicture.reset();
        ost->Video.SparePictures.clear();
        ost->Audio.Resampler.reset();
        ost->Audio.Fifo.reset();
        ost->Audio.Converted.reset();
        ost->Audio.EncFrame.reset();
        ost->Bsfs.clear();
        if (ost->PassLog) {
            std::fclose(ost->PassLog);
            ost->PassLog = nullptr;
        }
        ost->SyncInput = nullptr;
    }
    outputStreams_.clear();
    {
        // A decoder still open here is closed like any other: with the lock, out of the registry.
        std::lock_guard lk(CodecLock());
        // Each decoder is removed from openDecoders_ and closed under the codec lock, and only
        // then is the input table cleared.
        for (auto& ist : inputStreams_) {
            std::erase(openDecoders_, ist.get());
            ist->Dec.reset();
        }
        inputStreams_.clear();
    }
}
