/*
 * Works out how many codec threads a task gets. AvailableCores takes the fewest of the affinity
 * mask's CPUs, the cgroup CPU quota and the explicit limit. CodecThreadBound shares that count
 * among the running tasks, and VideoStreamThreads picks a count within that bound for each video
 * stream hint, taking the largest per task. Throughout the limit helpers, a value of 0 or less
 * means no limit.
 */
#include "codec_threads.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// The Video CD picture: up to this many pixels threads slow a simple codec down.
constexpr int kSmallPicturePixels = 352 * 288;

// Holds 0 when no limit is set; SetCpuLimit writes it once, and tasks read it from other threads.
std::atomic<int> cpuLimit{0};

std::string ReadSmallFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    // A file that cannot be opened gives an empty string, which the quota readers below turn into
    // no quota.
    return in ? text.str() : std::string();
}

// Whole CPUs of a quota: 150000 of 100000 is 2 (a fraction of a CPU still runs a thread).
int QuotaCpus(double quota, double period) {
    if (quota <= 0 || period <= 0)
        return 0;
    // 50000 of 100000 is 0.5, which rounds up to 1.
    return std::max(1, static_cast<int>(std::ceil(quota / period)));
}

int SmallerLimit(int a, int b) {
    // A side of 0 or less is no limit, so the other side wins: (0, 4) gives 4 and (2, 4) gives 2.
    if (a <= 0)
        return b;
    if (b <= 0)
        return a;
    return std::min(a, b);
}

// The quota of one v2 group: cpu.max is "max 100000" or "QUOTA PERIOD".
int V2Quota(const std::string& dir) {
    std::istringstream in(ReadSmallFile(dir + "/cpu.max"));
    std::string quota;
    double period = 0;
    // Gives 0 (no quota) for "max" and for text that does not parse.
    if (!(in >> quota >> period) || quota == "max")
        return 0;
    return QuotaCpus(std::strtod(quota.c_str(), nullptr), period);
}

// The quota of one v1 group: cpu.cfs_quota_us is -1 without one.
int V1Quota(const std::string& dir) {
    const double quota = std::strtod(ReadSmallFile(dir + "/cpu.cfs_quota_us").c_str(), nullptr);
    const double period = std::strtod(ReadSmallFile(dir + "/cpu.cfs_period_us").c_str(), nullptr);
    // The -1 of an unlimited group fails the check in QuotaCpus and gives 0.
    return QuotaCpus(quota, period);
}

// The smallest quota from `dir` (the group) up to `top` (the hierarchy's root).
template <typename Reader>
int QuotaUpwards(std::string dir, const std::string& top, Reader read) {
    int limit = 0;
    for (;;) {
        limit = SmallerLimit(limit, read(dir));
        // With root R, the directory R/a/b is read, then R/a, then R itself.
        if (dir.size() <= top.size())
            return limit;
        dir.erase(dir.find_last_of('/'));
    }
}

} // namespace

int CodecThreadBound(int cores, int runningTasks) {
    // 8 cores and 3 tasks give 2; 2 cores and 5 tasks give 1.
    return std::max(1, std::max(1, cores) / std::max(1, runningTasks));
}

int VideoStreamThreads(int bound, const TVideoStreamHint& hint) {
    if (bound <= 1)
        return 1;
    // A bound of 4 gives 6.
    if (hint.Codec == AV_CODEC_ID_H264 || hint.Codec == AV_CODEC_ID_HEVC)
        return bound + bound / 2;
    const bool sizeKnown = hint.Width > 0 && hint.Height > 0;
    // 352x288 exactly gives 1; 720x576 gets the bound.
    if (sizeKnown && hint.Width * hint.Height <= kSmallPicturePixels)
        return 1;
    return bound;
}

int TaskVideoThreads(int bound, const std::vector<TVideoStreamHint>& hints) {
    // Starting at 1 makes a list without video streams give 1.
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

int CgroupCpuQuota(const std::string& procCgroup, const std::string& cgroupRoot) {
    int limit = 0;
    std::istringstream lines(procCgroup);
    std::string line;
    while (std::getline(lines, line)) {
        // "ID:CONTROLLERS:PATH"; v2 has ID 0 and no controllers.
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        // Clearing the root path keeps the joined directory equal to the top, so QuotaUpwards
        // reads only the root.
        if (path == "/")
            path.clear();
        if (controllers.empty()) {
            limit = SmallerLimit(limit, QuotaUpwards(cgroupRoot + path, cgroupRoot, V2Quota));
            continue;
        }
        std::istringstream names(controllers);
        std::string name;
        while (std::getline(names, name, ','))
            if (name == "cpu") {
                // Mounted as "cpu,cpuacct" on most systems, as "cpu" on some.
                for (const char* mount : {"/cpu,cpuacct", "/cpu"}) {
                    const std::string top = cgroupRoot + mount;
                    // Both mount names are read; one that does not exist reads as no quota.
                    limit = SmallerLimit(limit, QuotaUpwards(top + path, top, V1Quota));
                }
            }
    }
    return limit;
}

void SetCpuLimit(int cpus) {
    cpuLimit = cpus > 0 ? cpus : 0;
}

int CpuLimit() {
    return cpuLimit.load();
}

int AvailableCores() {
    int cores = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        cores = CPU_COUNT(&set);
    // hardware_concurrency may report 0, so at least 1 core is counted.
    if (cores <= 0)
        cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // Static, so the cgroup files are read once, on the first call; later quota changes are not
    // seen.
    static const int quota = CgroupCpuQuota(ReadSmallFile("/proc/self/cgroup"), "/sys/fs/cgroup");
    // An affinity of 64, a quota of 2 and no explicit limit give 2.
    return std::max(1, SmallerLimit(SmallerLimit(cores, quota), CpuLimit()));
}
