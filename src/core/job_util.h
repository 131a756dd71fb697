#pragma once

// Small helpers shared by the job's files.

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/time.h>
}

#include <cstdint>

// Kind of a stream as the job's messages write it.
inline const char* KindName(AVMediaType kind) {
    switch (kind) {
    case AVMEDIA_TYPE_VIDEO:
        return "Video";
    case AVMEDIA_TYPE_AUDIO:
        return "Audio";
    case AVMEDIA_TYPE_DATA:
        return "Data";
    case AVMEDIA_TYPE_SUBTITLE:
        return "Subtitle";
    case AVMEDIA_TYPE_ATTACHMENT:
        return "Attachment";
    default:
        return "Unknown";
    }
}

// Wall clock in microseconds.
inline int64_t NowUs() {
    return av_gettime();
}
