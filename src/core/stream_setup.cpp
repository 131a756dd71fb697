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

#include <cstring>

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
            ist->Decoder = i < file.ForcedDecoders.size() ? file.ForcedDecoders[i] : nullptr;
            ist->CodecThreads = CodecThreads(ist->Stream->codecpar->codec_type);
            if (Pending.readRealTime)
                ist->StartUs = now;
            inputStreams_.push_back(std::move(ist));
        }
    }
}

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
        total += static_cast<int>(file.Streams.size());
    }
    const auto& maps = Pending.streamMaps;
    if (!maps.empty()) {
        if (static_cast<int>(maps.size()) != total)
            throw FFmpegException("Number of stream maps must match number of output streams");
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
    int n = 0;
    for (size_t f = 0; f < outputFiles_.size(); ++f) {
        for (auto& ost : outputFiles_[f].Streams) {
            ost->FileIndex = static_cast<int>(f);
            ost->CodecThreads = CodecThreads(ost->Kind);
            outputStreams_.push_back(ost.get());
            MapOutputStream(*ost, maps.empty() ? -1 : n);
            ++n;
        }
    }
    for (TOutputStream* ost : outputStreams_)
        SetupOutputStream(*ost);
}

// Without maps an output stream takes, among the input streams of its kind that no output stream
// has taken yet, the one the demuxer would pick as the best of its file; failing that the last
// stream of the kind, even if already taken.
void TCustomFFmpeg::MapOutputStream(TOutputStream& ost, int mapIndex) {
    TInputStream* source = nullptr;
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
        TInputStream* firstFree = nullptr;
        for (auto& ist : inputStreams_) {
            AVStream* st = ist->Stream;
            if (!ist->Discard || st->discard == AVDISCARD_ALL ||
                st->codecpar->codec_type != ost.Kind)
                continue;
            if (firstFree == nullptr)
                firstFree = ist.get();
            AVFormatContext* ic = inputFiles_[static_cast<size_t>(ist->FileIndex)].Ctx.get();
            if (av_find_best_stream(ic, ost.Kind, -1, -1, nullptr, 0) == ist->Index) {
                source = ist.get();
                break;
            }
        }
        if (source == nullptr)
            source = firstFree;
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
        ost.SyncInput = source;
    }
    for (size_t i = 0; i < inputStreams_.size(); ++i)
        if (inputStreams_[i].get() == source)
            ost.SourceIndex = static_cast<int>(i);
    source->Discard = false;
    ost.Started = true;
}

void TCustomFFmpeg::SetupOutputStream(TOutputStream& ost) {
    TInputStream& ist = *inputStreams_[static_cast<size_t>(ost.SourceIndex)];
    AVStream* st = ost.Stream;
    av_dict_copy(&st->metadata, ist.Stream->metadata, AV_DICT_DONT_OVERWRITE);
    st->disposition = ist.Stream->disposition;

    if (!ost.EncodingNeeded)
        throw FFmpegException(StrFormat("Stream copy of output stream #%d.%d is not supported",
                                        ost.FileIndex, ost.Index));
    switch (ost.Kind) {
    case AVMEDIA_TYPE_VIDEO:
        SetupVideoEncoding(ost, ist);
        break;
    case AVMEDIA_TYPE_AUDIO:
        SetupAudioEncoding(ost, ist);
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        ist.DecodingNeeded = true;
        break;
    default:
        throw FFmpegException("invalid codec_type of output stream");
    }
    // Bitstream filters named for the stream, in order.
    for (const std::string& name : ost.BsfNames) {
        const AVBitStreamFilter* filter = av_bsf_get_by_name(name.c_str());
        if (filter == nullptr)
            throw FFmpegException(StrFormat("Unknown bitstream filter %s", name.c_str()));
        AVBSFContext* bsf = nullptr;
        if (av_bsf_alloc(filter, &bsf) < 0)
            throw FFmpegException("av_bsf_alloc failed");
        ost.Bsfs.emplace_back(bsf);
    }
}

void TCustomFFmpeg::SetupVideoEncoding(TOutputStream& ost, TInputStream& ist) {
    AVCodecContext* enc = ost.Enc.get();
    const AVCodecParameters* in = ist.Stream->codecpar;
    if (enc->pix_fmt == AV_PIX_FMT_NONE)
        throw FFmpegException("Video pixel format is unknown, stream cannot be encoded");
    if (enc->width == 0 || enc->height == 0) {
        enc->width = in->width;
        enc->height = in->height;
    }
    TVideoOutState& v = ost.Video;
    v.TopBand = Pending.cropTop;
    v.BottomBand = Pending.cropBottom;
    v.LeftBand = Pending.cropLeft;
    v.RightBand = Pending.cropRight;
    v.Crop = v.TopBand || v.BottomBand || v.LeftBand || v.RightBand;
    v.Resize = enc->width != in->width - v.LeftBand - v.RightBand ||
               enc->height != in->height - v.TopBand - v.BottomBand ||
               enc->pix_fmt != static_cast<AVPixelFormat>(in->format);
    v.SwsFlags = Pending.generic.ScalerFlags();
    ist.DecodingNeeded = true;
}

void TCustomFFmpeg::SetupAudioEncoding(TOutputStream& ost, TInputStream& ist) {
    AVCodecContext* enc = ost.Enc.get();
    ost.Audio.Fifo.reset(av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, 1024));
    if (!ost.Audio.Fifo)
        throw FFmpegException("av_fifo_alloc fail");
    ist.DecodingNeeded = true;
}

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

void TCustomFFmpeg::InitInputTimestamps() {
    for (auto& ist : inputStreams_) {
        const AVRational rate = ist->Stream->avg_frame_rate;
        const int delay = ist->Dec ? ist->Dec->has_b_frames : 0;
        ist->Pts = rate.num ? -static_cast<int64_t>(delay * 1000000.0 / av_q2d(rate)) : 0;
        ist->NextPts = AV_NOPTS_VALUE;
        ist->IsStart = true;
    }
}

void TCustomFFmpeg::WriteHeaders() {
    for (size_t f = 0; f < outputFiles_.size(); ++f) {
        TOutputFile& file = outputFiles_[f];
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
}

void TCustomFFmpeg::LogStreamMapping() {
    for (size_t f = 0; f < outputFiles_.size(); ++f)
        av_dump_format(outputFiles_[f].Ctx.get(), static_cast<int>(f), outputFiles_[f].Ctx->url, 1);
    if (Pending.jobLogLevel < 0)
        return;
    LogComponent(this, llVerbose, "Stream mapping:");
    for (TOutputStream* ost : outputStreams_) {
        if (ost->SourceIndex < 0)
            continue;
        const TInputStream& ist = *inputStreams_[static_cast<size_t>(ost->SourceIndex)];
        std::string line = StrFormat("  Stream #%d.%d -> #%d.%d (%s)", ist.FileIndex, ist.Index,
                                     ost->FileIndex, ost->Index, KindName(ost->Kind));
        if (ost->SyncInput && ost->SyncInput != &ist)
            line +=
                StrFormat(" [sync #%d.%d (%s)]", ost->SyncInput->FileIndex, ost->SyncInput->Index,
                          KindName(ost->SyncInput->Stream->codecpar->codec_type));
        LogComponent(this, llVerbose, line);
    }
}

void TCustomFFmpeg::FreeStreamTables() {
    for (TOutputStream* ost : outputStreams_) {
        ost->Video.Scaler.reset();
        ost->Video.TmpPicture.reset();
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
        for (auto& ist : inputStreams_) {
            std::erase(openDecoders_, ist.get());
            ist->Dec.reset();
        }
        inputStreams_.clear();
    }
}
