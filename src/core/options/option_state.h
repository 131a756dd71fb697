#pragma once

// The job's pending option state: everything an option writes and the next opened file consumes.
// It is a plain struct so that the job can embed it and read the fields directly while it opens
// files. Reset() gives the defaults (at construction and on every job reset).
//
// Who consumes what (the job's file-opening code does this; the options layer only writes):
//  [input open]  reads: formatName (then clears it), pgmyuvCompat, programId (then 0),
//                startTimeUs (then 0), the three codec names (then cleared, also on failure),
//                videoChannel (then 0), tvStandard, nextInputTsScale (copied into the new input,
//                then cleared), inputTsOffsetUs, copyTimestamps, loopInput, the demuxer
//                parameters (audioSampleRate, audioChannels, frameRate, frameWidth, frameHeight,
//                pixelFormat), generic format options for decoding, generic video/audio decoding
//                options, videoDisabled/audioDisabled/subtitlesDisabled, videoDiscard,
//                meThreshold.
//                writes back (the input's values become the defaults of later outputs):
//                frameWidth, frameHeight, aspectRatio, pixelFormat, frameRate, audioChannels,
//                audioSampleRate, audioChannelLayoutMask, sampleFormat.
//  [output open] reads: videoFilters (sets the job's filter flag), formatName (then clears it),
//                the codec names and copy flags (which kinds get a stream), the disable flags,
//                recordingTimestampSec, metadata (moved into the file, list emptied),
//                muxPreloadSec, muxMaxDelaySec, loopOutput, generic format options for encoding;
//                at its end clears the per-file block: streamIds.
//  [stream constructors] (output open and newvideo/newaudio/newsubtitle) consume the per-stream
//                block of their kind: codec name, copy flag, tag, language, disabled flag,
//                bitstream filters, and for video also pixelFormat (set to none afterwards).
//                They read, without clearing: frame size, aspect, rate, crop, qscale, sameq,
//                intra, matrices, rcOverride, meThreshold, intraDcPrecision, psnr, pass,
//                videoGlobalHeader, forceFps, audio rate/channels/sample format/layout,
//                audioQuality, streamIds (id of the stream at its index).
//  [run]         reads the job-wide settings: frame limits, recordingTimeUs, fileSizeLimitBytes,
//                sync methods and thresholds, dump flags, vstats, copyInitialNonKeyFrames,
//                readRealTime, audioVolume, exitOnError, shortest, inputSync, passLogFilePrefix,
//                deinterlace, topFieldFirst, quantiserHistogram, streamMaps, metaDataMaps,
//                scaler flags (generic.ScalerFlags()).

#include "generic_options.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
#include <libavutil/samplefmt.h>
}

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Per-file tables are this wide: stream ids, timestamp scales, forced codecs per file.
constexpr int kMaxStreams = 20;

// One `map` option: output stream i takes input file.stream, paced by syncFile.syncStream.
struct TStreamMap {
    int fileIndex = 0;
    int streamIndex = 0;
    int syncFileIndex = 0;
    int syncStreamIndex = 0;
};

// One `map_meta_data` option: the output file takes the meta-data of the input file.
struct TMetaDataMap {
    int outFileIndex = 0;
    int inFileIndex = 0;
};

// The settings one stream constructor consumes for its kind.
struct TStreamPending {
    std::string codecName;                     // "" = the format's default encoder / probed decoder
    bool streamCopy = false;                   // codec "copy"
    uint32_t codecTag = 0;                     // vtag/atag/stag, first character in the lowest byte
    std::string language;                      // vlang/alang/slang
    bool disabled = false;                     // vn/an/sn
    std::vector<std::string> bitstreamFilters; // absf/vbsf/sbsf names, in order
};

struct TOptionState {
    // Every default below, and fresh generic option contexts.
    TOptionState() = default;
    TOptionState(TOptionState&&) noexcept = default;
    TOptionState& operator=(TOptionState&&) noexcept = default;

    // The option reset: every default below, fresh generic option contexts, empty lists.
    void Reset();

    // ---- consumed by the next file opened (input or output) --------------------------------
    std::string formatName;    // `f`; cleared by the open that uses it
    bool pgmyuvCompat = false; // `f pgmyuv`: force the PGM-YUV image decoder on inputs

    // ---- input-only pending settings ---------------------------------------------------------
    int programId = 0;           // `programid`, 0 = none; reset by input open
    int64_t startTimeUs = 0;     // `ss`; reset by input open
    int64_t inputTsOffsetUs = 0; // `itsoffset`; stays
    std::array<double, kMaxStreams> nextInputTsScale{}; // `itsscale`, 0 = none; per next input
    int videoChannel = 0;                               // `vc`; reset by input open
    std::string tvStandard;                             // `tvstd`
    bool loopInput = false;                             // `loop_input`

    // ---- picture (shared by all video streams created afterwards) ---------------------------
    int frameWidth = 0; // `s`; 0 = the input's
    int frameHeight = 0;
    double aspectRatio = 0;                      // `aspect`, display aspect; 0 = the input's
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE; // `pix_fmt`; set to none by the video ctor
    AVRational frameRate{0, 0};                  // `r`; {0,0} = none
    int cropTop = 0, cropBottom = 0, cropLeft = 0, cropRight = 0; // `crop*`
    float qscale = 0;                                             // `qscale`, 0 = none
    std::optional<std::array<uint16_t, 64>> intraMatrix;          // `intra_matrix`
    std::optional<std::array<uint16_t, 64>> interMatrix;          // `inter_matrix`
    std::string rcOverride;        // `rc_override`, parsed by the video ctor
    int videoDiscard = 0;          // `vdt` (AVDiscard of input video)
    bool sameQuality = false;      // `sameq`
    bool deinterlace = false;      // `deinterlace`
    int topFieldFirst = -1;        // `top`, -1 = automatic
    int meThreshold = 0;           // `me_threshold`
    int intraDcPrecision = 8;      // `dc`
    bool intraOnly = false;        // `intra`
    bool forceFps = false;         // `force_fps`
    int videoGlobalHeader = 0;     // `vglobal`: bit 0 global, bit 1 local header
    std::string videoFilters;      // `vfilters`/`vf`
    bool psnr = false;             // `psnr`
    int pass = 0;                  // `pass`, 0, 1 or 2
    std::string passLogFilePrefix; // `passlogfile`; "" = "ffmpeg2pass"

    // ---- audio (shared by all audio streams created afterwards) -----------------------------
    int audioSampleRate = 44100;                      // `ar`
    int audioChannels = 2;                            // `ac`
    uint64_t audioChannelLayoutMask = 0;              // written back by input open; 0 = unspecified
    AVSampleFormat sampleFormat = AV_SAMPLE_FMT_NONE; // `sample_fmt`
    float audioQuality = -99999;                      // `aq`; -99999 = none
    int audioVolume = 256;                            // `vol`, 256 = unchanged

    // ---- per-stream blocks, consumed by the stream constructors ------------------------------
    TStreamPending video;    // vcodec, vtag, vlang, vn, vbsf
    TStreamPending audio;    // acodec, atag, alang, an, absf
    TStreamPending subtitle; // scodec, stag, slang, sn, sbsf

    // ---- per-output-file block ---------------------------------------------------------------
    std::array<int, kMaxStreams> streamIds{}; // `streamid`; cleared at the end of output open
    std::vector<std::pair<std::string, std::string>> metadata; // `metadata`; moved by output open
    int64_t recordingTimestampSec = 0;                         // `timestamp`
    float muxPreloadSec = 0.5f;                                // `muxpreload`
    float muxMaxDelaySec = 0.7f;                               // `muxdelay`
    int loopOutput = -1;                                       // `loop_output`

    // ---- job-wide (read by the run) ----------------------------------------------------------
    int maxVideoFrames = std::numeric_limits<int32_t>::max();      // `vframes`
    int maxAudioFrames = std::numeric_limits<int32_t>::max();      // `aframes`
    int maxDataFrames = std::numeric_limits<int32_t>::max();       // `dframes`
    int maxSubtitleFrames = std::numeric_limits<int32_t>::max();   // (no option)
    int64_t recordingTimeUs = std::numeric_limits<int64_t>::max(); // `t`
    int64_t fileSizeLimitBytes = 0;                                // `fs`, 0 = none
    bool dumpPackets = false;                                      // `dump`
    bool hexDump = false;                                          // `hex`
    bool readRealTime = false;                                     // `re`
    int jobLogLevel = 1;                                           // `v`
    int videoSyncMethod = -1;                                      // `vsync`, -1 = automatic
    int audioSyncMethod = 0;                                       // `async`
    float audioDriftThresholdSec = 0.1f;                           // `adrift_threshold`
    float dtsDeltaThresholdSec = 10;                               // `dts_delta_threshold`
    bool copyTimestamps = false;                                   // `copyts`
    bool shortest = false;                                         // `shortest`
    bool exitOnError = false;                                      // `xerror`
    int copyInitialNonKeyFrames = 0;                               // `copyinkf`
    bool quantiserHistogram = false;                               // `qphist`
    bool inputSync = false;                                        // `isync`
    std::string vstatsFileName;             // `vstats`/`vstats_file`; "" = none
    int decodingThreads = 1;                // fixed
    std::vector<TStreamMap> streamMaps;     // `map`, validated at run start
    std::vector<TMetaDataMap> metaDataMaps; // `map_meta_data`

    // ---- the libraries' own option tables (codec, format, scaler) ---------------------------
    TGenericOptions generic;
};
