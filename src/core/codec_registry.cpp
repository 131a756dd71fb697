// Opening and closing codecs. Every open and close happens with the process-wide codec lock held,
// and every open codec is entered in the job's registry so that whatever an error leaves open is
// still closed at the end of the run.

#include "custom_ffmpeg.h"
#include "ff_loader.h"
#include "ff_logger.h"
#include "ffmpeg_exception.h"
#include "job_util.h"
#include "str_format.h"

#include <algorithm>

void TCustomFFmpeg::OpenEncoder(TOutputStream& ost) {
    AVCodecContext* enc = ost.Enc.get();
    const AVCodec* codec = ost.Encoder ? ost.Encoder : avcodec_find_encoder(enc->codec_id);
    if (codec == nullptr && HasExternalEncoder(enc->codec_id)) {
        // Not libavcodec's: the context only describes the stream and is never opened.
        ost.External = MakeExternalEncoder(enc->codec_id, enc);
        if (!ost.External) {
            LogStreamMapping();
            const std::string msg = StrFormat(
                "Error while opening encoder for output stream #%d.%d (%s) - maybe incorrect "
                "parameters such as bit_rate, rate, width or height. Please check error log "
                "message to find out more detail information.",
                ost.FileIndex, ost.Index, KindName(ost.Kind));
            LogComponent(this, llError, msg);
            throw FFmpegException(msg);
        }
        return;
    }
    if (codec == nullptr) {
        LogStreamMapping();
        const std::string msg = StrFormat(
            "Encoder (codec id %d) not found for output stream #%d.%d (%s)",
            static_cast<int>(enc->codec_id), ost.FileIndex, ost.Index, KindName(ost.Kind));
        LogComponent(this, llError, msg);
        throw FFmpegException(msg);
    }
    enc->thread_count = ost.CodecThreads;
    int ret;
    {
        std::lock_guard lk(CodecLock());
        ret = avcodec_open2(enc, codec, nullptr);
        if (ret >= 0)
            openEncoders_.push_back(&ost);
    }
    if (ret < 0) {
        LogStreamMapping();
        const std::string msg = StrFormat(
            "Error while opening encoder for output stream #%d.%d (%s) - maybe incorrect "
            "parameters such as bit_rate, rate, width or height. Please check error log message "
            "to find out more detail information.",
            ost.FileIndex, ost.Index, KindName(ost.Kind));
        LogComponent(this, llError, msg);
        throw FFmpegException(msg);
    }
    extraSize_ += enc->extradata_size;
}

void TCustomFFmpeg::OpenDecoder(TInputStream& ist) {
    if (ist.Dec && avcodec_is_open(ist.Dec.get()))
        return;
    const AVCodecParameters* par = ist.Stream->codecpar;
    const AVCodec* codec = ist.Decoder ? ist.Decoder : avcodec_find_decoder(par->codec_id);
    const AVMediaType kind = par->codec_type;
    if (codec == nullptr) {
        LogStreamMapping();
        throw FFmpegException(
            StrFormat("Decoder (codec id %d) not found for input stream #%d.%d (%s)",
                      static_cast<int>(par->codec_id), ist.FileIndex, ist.Index, KindName(kind)));
    }
    ist.Dec.reset(avcodec_alloc_context3(codec));
    if (!ist.Dec)
        throw FFmpegException("avcodec_alloc_context3 failed");
    AVCodecContext* dec = ist.Dec.get();
    int ret = avcodec_parameters_to_context(dec, par);
    if (ret >= 0)
        ret = Pending.generic.ApplyToCodecContext(dec, false);
    if (ret >= 0) {
        dec->pkt_timebase = ist.Stream->time_base;
        dec->thread_count = ist.CodecThreads;
        std::lock_guard lk(CodecLock());
        ret = avcodec_open2(dec, codec, nullptr);
        if (ret >= 0)
            openDecoders_.push_back(&ist);
    }
    if (ret < 0) {
        LogStreamMapping();
        throw FFmpegException(StrFormat("Error while opening decoder for input stream #%d.%d (%s)",
                                        ist.FileIndex, ist.Index, KindName(kind)));
    }
}

void TCustomFFmpeg::CloseEncoder(TOutputStream& ost) {
    ost.EncoderThread.reset();
    std::lock_guard lk(CodecLock());
    std::erase(openEncoders_, &ost);
    ost.Enc.reset();
}

// Audio and video encoders on threads of their own when the run may use more than one core: only
// where nothing needs to know, picture by picture, what the encoder made of it (the first pass's
// statistics, the video statistics file) and not for encoders outside libavcodec.
void TCustomFFmpeg::StartEncoderThreads() {
    if (!encoderThreads_)
        return;
    for (TOutputStream* ost : outputStreams_) {
        if (!ost->EncodingNeeded || ost->External || !ost->Enc || !avcodec_is_open(ost->Enc.get()))
            continue;
        if (ost->Kind == AVMEDIA_TYPE_VIDEO && !ost->PassLog && Pending.vstatsFileName.empty())
            ost->EncoderThread =
                std::make_unique<TEncoderThread>(ost->Enc.get(), kVideoEncoderQueueDepth);
        else if (ost->Kind == AVMEDIA_TYPE_AUDIO)
            ost->EncoderThread =
                std::make_unique<TEncoderThread>(ost->Enc.get(), kAudioEncoderQueueDepth);
    }
}

// Ends the encoder threads of every stream, the ones an error left running too (they may still
// hold queued pictures).
void TCustomFFmpeg::StopEncoderThreads() {
    for (TOutputStream* ost : outputStreams_)
        ost->EncoderThread.reset();
}

void TCustomFFmpeg::CloseDecoder(TInputStream& ist) {
    std::lock_guard lk(CodecLock());
    std::erase(openDecoders_, &ist);
    ist.Dec.reset();
}

void TCustomFFmpeg::CloseRegisteredEncoders() {
    StopEncoderThreads();
    std::lock_guard lk(CodecLock());
    for (TOutputStream* ost : openEncoders_) {
        ost->EncoderThread.reset();
        ost->Enc.reset();
    }
    openEncoders_.clear();
}

void TCustomFFmpeg::CloseRegisteredDecoders() {
    std::lock_guard lk(CodecLock());
    for (TInputStream* ist : openDecoders_)
        ist->Dec.reset();
    openDecoders_.clear();
}

int TCustomFFmpeg::OpenEncoderCount() const {
    std::lock_guard lk(CodecLock());
    return static_cast<int>(openEncoders_.size());
}

int TCustomFFmpeg::OpenDecoderCount() const {
    std::lock_guard lk(CodecLock());
    return static_cast<int>(openDecoders_.size());
}
