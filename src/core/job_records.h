#pragma once

// The records a job keeps for its files and streams. Everything here is owned by the job and
// touched only by the thread that drives it: the caller's thread while files are opened, the run
// thread from the start of the run to its end.

#include "av_ptr.h"
#include "encoder_thread.h"
#include "external_encoder.h"
#include "filter_graph.h"
#include "option_state.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Streams per file for the per-stream tables (timestamp scales, forced codecs, stream maps).
constexpr int MAX_STREAMS = kMaxStreams;
// Largest number of files a job can be given (the construction argument MaxFiles is 1..this).
constexpr int kMaxFilesLimit = 512;

struct TInputStream;

// One opened input file.
struct TInputFile {
    avp::InputFormatPtr Ctx;
    std::string FileName;                      // the caller's name
    int64_t TsOffsetUs = 0;                    // added to every timestamp read from the file
    std::array<double, MAX_STREAMS> TsScale{}; // 0 = no scaling
    // Decoders forced by name, per stream index of this file (null: the stream's own codec).
    std::vector<const AVCodec*> ForcedDecoders;
    // Run state of the packet loop.
    int IstIndex = 0; // first input stream of this file in the input stream table
    int NbStreams = 0;
    bool EofReached = false;
    bool TryAgain = false;
};

// One input stream of the run (built at run start).
struct TInputStream {
    int FileIndex = 0;
    int Index = 0;
    AVStream* Stream = nullptr; // owned by the input file
    bool Discard = true;
    bool DecodingNeeded = false;
    const AVCodec* Decoder = nullptr;
    avp::CodecContextPtr Dec; // the decoder; open while registered in the job's decoder registry
    int CodecThreads = 1;     // 0 = the library's automatic count
    int64_t StartUs = 0;      // wall clock at run start, for real-time reading
    int64_t NextPts = AV_NOPTS_VALUE; // µs
    int64_t Pts = 0;                  // µs
    bool IsStart = true;
    bool PastRecordingTime = false;
    bool MultiFrameWarned = false; // "Multiple frames in a packet" was logged
    bool DecoderFlushed = false;
    avp::FramePtr Frame; // the decoder's output, reused for every frame
    int Quality = 0;     // quality of the last decoded picture
};

// Video state of an output stream that encodes.
struct TVideoOutState {
    bool Crop = false;
    int TopBand = 0, BottomBand = 0, LeftBand = 0, RightBand = 0;
    bool Resize = false;
    avp::SwsPtr Scaler;
    avp::FramePtr TmpPicture; // the scaled picture handed to the encoder
    // Earlier scaled pictures, taken again once the encoder has let go of them.
    std::vector<avp::FramePtr> SparePictures;
    // What the scaler was made for: the input size minus the bands, and the input's format.
    int ScalerInWidth = 0, ScalerInHeight = 0;
    AVPixelFormat ScalerInFormat = AV_PIX_FMT_NONE;
    int SwsFlags = SWS_BICUBIC;
    // The bands as first configured and the input size they were configured for: a new input
    // size scales them.
    int ConfiguredWidth = 0, ConfiguredHeight = 0;
    int ConfiguredTop = 0, ConfiguredBottom = 0, ConfiguredLeft = 0, ConfiguredRight = 0;
    avp::FramePtr CropView;    // the cropped picture as a view into the decoded one
    avp::FramePtr FilterFrame; // what the `vf` graph gives, reused
    // What the encoder said of the last picture: type and per-plane squared error (for PSNR).
    int LastPictType = 0;
    uint64_t LastError[3] = {};
    bool HasError = false;
};

// Audio state of an output stream that encodes.
struct TAudioOutState {
    avp::SwrPtr Resampler;
    // What the resampler was made for.
    AVSampleFormat InFormat = AV_SAMPLE_FMT_NONE;
    int InRate = 0;
    AVChannelLayout InLayout{};
    avp::AudioFifoPtr Fifo;
    avp::FramePtr Converted;                         // the resampler's output block
    avp::FramePtr EncFrame;                          // one encoder frame read from the FIFO
    int ConvertedCapacity = 0, EncFrameCapacity = 0; // samples their buffers hold
    int64_t LastPts = AV_NOPTS_VALUE;

    TAudioOutState() = default;
    TAudioOutState(const TAudioOutState&) = delete;
    TAudioOutState& operator=(const TAudioOutState&) = delete;
    ~TAudioOutState() { av_channel_layout_uninit(&InLayout); }
};

// One output stream. Created with its output file (the stream constructors) so that its encoder
// settings exist before the run; connected to an input stream at run start.
struct TOutputStream {
    int FileIndex = 0;
    int Index = 0;
    int SourceIndex = -1;
    AVStream* Stream = nullptr; // owned by the output file
    AVMediaType Kind = AVMEDIA_TYPE_UNKNOWN;
    bool EncodingNeeded = true; // false: stream copy
    const AVCodec* Encoder = nullptr;
    avp::CodecContextPtr Enc; // open while registered in the job's encoder registry
    // Encodes on a thread of its own when set; ends before Enc is closed.
    std::unique_ptr<TEncoderThread> EncoderThread;
    int CodecThreads = 1; // 0 = the library's automatic count
    int FrameNumber = 0;
    TInputStream* SyncInput = nullptr;
    int64_t SyncOpts = 0;   // next output timestamp in the encoder's time base
    int64_t NextTimeUs = 0; // end of the last written packet, for progress and file choice
    bool Started = false;
    bool EncoderFlushed = false;
    std::vector<std::string> BsfNames; // bitstream filters, made at run start
    std::vector<avp::BsfPtr> Bsfs;
    int LastQuality = -1; // quality of the last encoded picture (lambda units)
    TVideoOutState Video;
    TAudioOutState Audio;
    FILE* PassLog = nullptr;

    // ---- run start set-up (stream_setup.cpp) for the video filter graph, encoders outside
    // libavcodec, stream copy and two-pass statistics.
    // The `vf` graph: when set, the video path pushes each decoded picture into it and encodes
    // what it gives (filter_graph.h) instead of cropping and scaling itself.
    std::unique_ptr<TVideoFilterGraph> Filter;
    std::string FilterDescription; // the `vf` text pending when the stream was made
    // An encoder outside libavcodec (external_encoder.h): the encode step sends frames to it and
    // receives packets from it instead of libavcodec; Enc is then never opened.
    std::unique_ptr<IExternalEncoder> External;
    // Stream copy: the source stream's time base that packets are read in; they are written in
    // Stream->time_base (as the muxer left it after the header).
    AVRational CopySourceTimeBase{0, 1};
    std::string PassLogName; // the two-pass log of this stream, "" when none
    std::string StatsIn;     // pass-2 statistics, read by the encoder while it is open
};

// One opened output file.
struct TOutputFile {
    avp::OutputFormatPtr Ctx;
    std::string FileName;
    std::vector<std::unique_ptr<TOutputStream>> Streams;
    bool HeaderWritten = false;
    // A plain file: opened under TemporaryName when the run starts, renamed to FileName when it
    // ends normally (Keep), removed otherwise. Empty for outputs opened at once (pipes, devices,
    // network addresses).
    std::string TemporaryName;
    bool TemporaryOpened = false;
    bool Keep = false;
};

// The values of one progress report.
struct TJobProgress {
    int FileIndex = -1;          // input file of the last packet; -1 in the final report
    int64_t TotalDuration = -1;  // µs, -1 when unknown
    int64_t CurrentDuration = 0; // µs converted so far
    int64_t TotalSize = 0;       // bytes of the first output file
    float BitRate = 0;           // kbit/s
    float Quality = -1;          // -1 without video or for stream copy
    int FPS = -1;                // -1 without video
    int FrameNumber = -1;        // -1 without video
};
