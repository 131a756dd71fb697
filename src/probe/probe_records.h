#pragma once

#include <cstdint>
#include <string>

// The records the probe fills. The main window reads them field by field, so the field order is
// part of their contract: keep it. -1 (or -1.0) in a numeric field means "not known"; time fields
// named ...US are microseconds, the others are in the stream's own time base.

struct TFileStreamInfo {
    int64_t StartTime = -1; // microseconds; -1 when the container has none
    int64_t Duration = -1;  // microseconds; -1 when the container has none
    int64_t BitRate = -1;   // bits per second, 0 when the container gives none
    int64_t TimeStamp = -1; // creation time, seconds since 1970-01-01 UTC, 0 when none
    int Year = -1;          // 0 when none
    int Track = -1;         // 0 when none
    std::string Title;
    std::string Author;
    std::string Copyright;
    std::string Comment;
    std::string Album;
    std::string Genre;
};

struct TAudioStreamInfo {
    std::string Language;
    std::string CodecName;
    int64_t StartTime = -1;   // stream time base; AV_NOPTS_VALUE when the stream has none
    int64_t StartTimeUS = -1; // -1 when StartTime is AV_NOPTS_VALUE
    int64_t Duration = -1;    // stream time base; AV_NOPTS_VALUE when the stream has none
    int64_t DurationUS = -1;  // -1 when Duration is AV_NOPTS_VALUE
    int64_t BitRate = -1;
    int Channels = -1;
    int SampleRate = -1;
    int SampleFormat = -1; // AVSampleFormat value
};

struct TVideoStreamInfo {
    std::string Language;
    std::string CodecName;
    int64_t StartTime = -1;
    int64_t StartTimeUS = -1;
    int64_t Duration = -1;
    int64_t DurationUS = -1;
    int64_t BitRate = -1;
    int Height = -1; // height comes before width
    int Width = -1;
    float DisplayAspectRatio = -1.0f; // sample aspect ratio x width / height; 0 when none
    int PixelFormat = -1;             // AVPixelFormat value
    int FrameRateNum = -1;            // the stream's real frame rate
    int FrameRateDen = -1;
};
