#pragma once

// How many codec threads a task gets when several tasks run at once. Every running task has one
// worker thread already, so the cores are shared out: with N tasks on C cores a task's codecs get
// max(1, C / N) threads (H.264 and HEVC half as many again). Within that bound the count follows
// what pays off: threads cost synchronisation per picture, which a small picture of a simple codec
// does not earn back.

#include <cstdint>
#include <string>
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

// The CPUs this process may use: the fewest of its CPU affinity mask, its cgroup's CPU quota and
// the limit set with SetCpuLimit. A scheduler grants a task its share through one of these (a
// cpuset or affinity, a quota, or an explicit count such as Slurm's --cpus-per-task), so a task
// given 2 CPUs on a 64-core node counts 2, not 64.
int AvailableCores();

// An explicit limit on the CPUs for this process (0 or less: none), set once at start-up by the
// command line before any task starts.
void SetCpuLimit(int cpus);
int CpuLimit();

// The CPU quota of the cgroups a process is in, rounded up to whole CPUs (0 when there is none).
// `procCgroup` is the text of /proc/self/cgroup; `cgroupRoot` the mount point of the hierarchy
// (/sys/fs/cgroup). Both cgroup v2 (cpu.max) and v1 (cpu.cfs_quota_us and cpu.cfs_period_us of
// the cpu controller) are read; a quota on any ancestor of the process's group counts too, and
// the smallest one wins.
int CgroupCpuQuota(const std::string& procCgroup, const std::string& cgroupRoot);
