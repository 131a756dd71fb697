#pragma once

// The records of the engine component: the option records a caller fills for each input and
// output file of a task, and the event records the component hands to its handlers. Field order
// is part of the interface: callers fill them field by field, and the output record's fields are
// applied in this order.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

extern "C" {
#include <libavutil/avutil.h>
}

// A picture as a 24-bit bitmap (bgr_bitmap.h of the core): the engine only passes it on to the
// hook and preview handlers, which include that header to draw on it.
class TBitmap;

class TCustomFFEngine;

// Per-frame hook on the picture before encoding (passed by pointer, PHookInfo).
struct THookInfo {
    int TaskIndex = -1;
    TBitmap* Bitmap = nullptr; // the handler may draw on it
    int FrameNumber = 0;       // decoded video frames of this task so far
    int64_t PTS = 0;           // µs
    bool Update = true;        // false: leave the frame as it was; true: write the bitmap back
    bool StopHook = false;     // true: no more hook calls for the rest of this task
};
using PHookInfo = THookInfo*;

// A preview frame as a bitmap (passed by value).
struct TPreviewInfo {
    int TaskIndex = -1;
    TBitmap* Bitmap = nullptr;
    int FrameNumber = 0;
    int64_t PTS = 0; // µs
};

// Progress of a task (passed by pointer, PProgressInfo).
struct TProgressInfo {
    int TaskIndex = -1;
    int FileIndex = -1;          // input file of the last packet; -1 in the final report
    int FrameNumber = -1;        // frames of the first active video output; -1 without video
    int FPS = -1;                // -1 without video
    float Quality = -1.0f;       // -1 for stream copy or without video
    float BitRate = 0;           // kbit/s
    int64_t TotalSize = 0;       // bytes of the first output file
    int64_t CurrentDuration = 0; // µs converted so far
    int64_t TotalDuration = -1;  // µs expected; -1 when unknown
};
using PProgressInfo = TProgressInfo*;

// A task ended (TaskIndex >= 0) or the whole run ended (TaskIndex -1). Passed by value.
struct TTerminateInfo {
    int TaskIndex = -1;
    bool Finished = false;  // ran to its normal end
    bool Exception = false; // ended with an error
    std::string ExceptionMsg;
};

// Options of one input file, given to AddTask.
struct TInputOptions {
    std::string FileName;               // filled in from AddTask's file name when empty
    std::string FileFormat;             // forced input format ("f")
    int64_t StartTime = AV_NOPTS_VALUE; // µs, seek position ("ss")
    int ProgramID = -1;                 // "programid" when >= 0
    std::string ExtOptions;             // task option text, codec keys included
    int Reserved1 = 0;                  // not read by the engine
    int Reserved2 = 0;
};

// Time stamp and meta-data of an output file.
struct TStreamInfo {
    // A date-time (days since 1899-12-30, local time): -1 unset, 0 the current time.
    double Timestamp = -1.0;
    int Year = -1;                                               // "year" when > 0
    int Track = -1;                                              // "track" when > 0
    std::string Title, Author, Copyright, Comment, Album, Genre; // empty: unset
};

// Options of one output file, given to SetOutputFile. Unset values are left alone; the comments
// name the option a set value feeds.
struct TOutputOptions {
    std::string FileName;                   // filled in from the file name argument when empty
    std::string Spare;                      // not read by the engine
    std::string FileFormat;                 // f
    int PacketSize = -1;                    // packetsize when > 0
    int MuxRate = -1;                       // muxrate when > 0
    float MuxDelay = -1.0f;                 // muxdelay when > 0
    float MuxPreload = -1.0f;               // muxpreload when > 0
    std::string AudioCodec;                 // default of acodec
    std::string AudioPreset;                // default of apre
    bool DisableAudio = false;              // an
    int AudioVolume = -1;                   // vol when >= 0
    int AudioChannels = -1;                 // ac when > 0
    int AudioSampleRate = -1;               // ar when > 0
    int AudioBitrate = -1;                  // ab when > 0
    int AudioBitrateTolerance = -1;         // abt when > 0
    std::string AudioLanguage;              // alang (always)
    int AudioSync = 0;                      // async (always)
    std::string AudioTag;                   // atag
    std::string VideoCodec;                 // default of vcodec
    std::string VideoPreset;                // default of vpre
    bool DisableVideo = false;              // vn
    std::string FrameRate;                  // r
    std::string FrameSize;                  // default of s
    std::string AspectRatio;                // aspect
    int CropTop = -1;                       // croptop when > 0
    int CropBottom = -1;                    // cropbottom when > 0
    int CropLeft = -1;                      // cropleft when > 0
    int CropRight = -1;                     // cropright when > 0
    int GOPSize = -1;                       // g when > 0
    int VideoBitrate = -1;                  // vb when > 0
    int VideoMaxRate = -1;                  // maxrate when > 0
    int VideoMinRate = -1;                  // minrate when > 0
    int VideoBitrateTolerance = -1;         // bt when > 0
    int VideoBufSize = -1;                  // bufsize when > 0
    int VideoSync = -1;                     // vsync (always)
    std::string VideoTag;                   // vtag
    std::string VideoFilters;               // default of vf
    std::string VideoLanguage;              // vlang (always)
    std::string SubtitleCodec;              // default of scodec
    std::string SubtitlePreset;             // default of spre
    bool DisableSubtitle = false;           // sn
    std::string SubtitleLanguage;           // slang (always)
    bool InputSync = false;                 // isync (always)
    bool CopyTimestamps = false;            // copyts
    int64_t StartTime = AV_NOPTS_VALUE;     // µs, ss
    int64_t RecordingTime = AV_NOPTS_VALUE; // µs, t; also the task's TotalDuration
    TStreamInfo StreamInfo;
    int Target = 0;            // 0 none, 1 "vcd", 2 "svcd", 3 "dvd"
    int TargetNorm = 0;        // 0 "auto", 1 "pal", 2 "ntsc"; other values act as "auto"
    int TargetDefaultNorm = 1; // 1 "pal", anything else "ntsc": the norm "auto" falls back to
    bool VideoHook = false;    // call OnCustomHook for this task's frames
    bool Join = false;         // stored only: a task has a single input file
    std::string ExtOptions;    // task option text
    int Reserved1 = 0;         // not read by the engine
    int Reserved2 = 0;
};

// Seconds since 1970-01-01 UTC of a local date-time value (days since 1899-12-30) whose local
// time zone is `utcOffsetSec` east of UTC: the value minus 25569 days, minus the offset, times
// 86400, rounded.
int64_t DateTimeToUnixSeconds(double localDateTime, long utcOffsetSec);

// The recording time stamp a set TStreamInfo::Timestamp gives, in seconds since 1970 (UTC):
// 0 is the current time, > 0 the given local date-time (converted with the offset of the local
// time zone at that moment).
int64_t StreamTimestampSeconds(double timestamp, std::time_t now);

// A duration in µs as option text ("-1.500000"), exact to the microsecond.
std::string DurationOptionText(int64_t durationUs);

// Event handlers. Sender is the component.
using TCustomHookEvent = std::function<void(TCustomFFEngine* Sender, PHookInfo AHookInfo)>;
using TPreviewBitmapEvent = std::function<void(TCustomFFEngine* Sender, TPreviewInfo APreviewInfo)>;
using TProgressEvent = std::function<void(TCustomFFEngine* Sender, PProgressInfo AProgressInfo)>;
using TTerminateEvent = std::function<void(TCustomFFEngine* Sender, TTerminateInfo ATerminateInfo)>;
