#pragma once

// How many codec threads a task gets when several tasks run at once. Every running task has one
// worker thread already, so the cores are shared out: with N tasks on C cores a task's codecs get
// max(1, C / N) threads (H.264 and HEVC half as many again). Within that bound the count follows
// what pays off: threads cost synchronisation per picture, which a small picture of a simple codec
// does not earn back.

#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

struct AVFormatContext;

// A video stream a task will encode or decode: its codec and picture size (0 when unknown).
struct TVideoStreamHint {
    AVCodecID Codec = AV_CODEC_ID_NONE;
    int Width = 0;
    int Height = 0;
};

// max(1, cores / runningTasks); cores or tasks below 1 count as 1.
int CodecThreadBound(int cores, int runningTasks);

// Threads for one video stream: H.264 and HEVC gain at every size and take half as many again as
// `bound` (their frame threads wait for rows of one another's pictures, and the extra threads
// fill those waits: the libraries' own automatic count is 1.5 per core); other codecs use one
// thread up to the Video CD picture (352x288) and the bound above it. An unknown size counts as
// large. A bound of 1 (more tasks than cores) always gives 1.
int VideoStreamThreads(int bound, const TVideoStreamHint& hint);

// Threads for a task's video codecs: the most any of its video streams wants (1 without video).
int TaskVideoThreads(int bound, const std::vector<TVideoStreamHint>& hints);

// The video streams of an opened input as hints: a task's decoder shares its video thread count
// with the encoder, and a large H.264 picture decodes faster on threads even when the encoder
// makes a small one.
std::vector<TVideoStreamHint> InputVideoHints(const AVFormatContext* input);

// The cores this process may run on.
int AvailableCores();
