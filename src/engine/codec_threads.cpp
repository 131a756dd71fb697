#include "codec_threads.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <sched.h>

#include <algorithm>
#include <thread>

namespace {

// The Video CD picture: up to this many pixels threads slow a simple codec down.
constexpr int kSmallPicturePixels = 352 * 288;

} // namespace

int CodecThreadBound(int cores, int runningTasks) {
    return std::max(1, std::max(1, cores) / std::max(1, runningTasks));
}

int VideoStreamThreads(int bound, const TVideoStreamHint& hint) {
    if (bound <= 1)
        return 1;
    if (hint.Codec == AV_CODEC_ID_H264 || hint.Codec == AV_CODEC_ID_HEVC)
        return bound + bound / 2;
    const bool sizeKnown = hint.Width > 0 && hint.Height > 0;
    if (sizeKnown && hint.Width * hint.Height <= kSmallPicturePixels)
        return 1;
    return bound;
}

int TaskVideoThreads(int bound, const std::vector<TVideoStreamHint>& hints) {
    int threads = 1;
    for (const auto& hint : hints)
        threads = std::max(threads, VideoStreamThreads(bound, hint));
    return threads;
}

std::vector<TVideoStreamHint> InputVideoHints(const AVFormatContext* input) {
    std::vector<TVideoStreamHint> hints;
    if (input == nullptr)
        return hints;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVCodecParameters* par = input->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO)
            hints.push_back({par->codec_id, par->width, par->height});
    }
    return hints;
}

int AvailableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
    return std::max(1u, std::thread::hardware_concurrency());
}
