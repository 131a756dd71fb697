/*
 * Sends each option to a handler picked by name from a table built once on first use, or, when the
 * table lacks the name, to the generic options of the state. Every handler gets a TCall that
 * bundles the shared TOptionState, the job, the name and the value; most parse the value into the
 * state, and some act on the job (new streams, target, frame hooks, presets, total duration).
 * Parse and range errors surface as FFmpegException thrown out of SetOption. Crop handlers check
 * against and shrink the frame size already in the state, so their effect depends on whether "s"
 * was given before them.
 */
#include "option_dispatcher.h"

#include "ff_logger.h"
#include "ffmpeg_exception.h"
#include "option_values.h"
#include "presets.h"
#include "str_format.h"

extern "C" {
#include <libavcodec/bsf.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

#include <charconv>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <unordered_map>

using options::ParseBool;
using options::ParseFloat;
using options::ParseInt;

namespace {

// Holds only references, so a TCall must not outlive the arguments of the SetOption call that
// built it; handlers take it as const, yet `s` and `job` are non-const references, so handlers can
// still change the state and call the job.
struct TCall {
    TOptionState& s;
    IOptionJob& job;
    const std::string& name;
    const std::string& value;

    // Messages go out under the job's own log sender rather than through the library log.
    void Log(TLogLevel level, const std::string& text) const {
        LogComponent(job.LogSender(), level, text);
    }
};

using THandler = std::function<void(const TCall&)>;

// Folder of the running program, with a trailing separator.
std::string ProgramFolder() {
    // Resolves the link of the running executable; any error reading it gives "./", and a target
    // such as "/usr/bin/app" gives "/usr/bin/".
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "./";
    return exe.parent_path().string() + "/";
}

// Values of zero or less leave the band and the height as they were. Otherwise the band is stored
// and the height shrinks: on height 100, croptop 10 leaves 90, then cropbottom 10 is checked
// against 90 and leaves 80. Giving croptop twice subtracts twice.
void CheckCropVertical(const TCall& c, int& band) {
    const int v = ParseInt(c.value);
    if (v <= 0)
        return;
    if (v >= c.s.frameHeight)
        throw FFmpegException("Vertical crop dimensions are outside the range of the original "
                              "image.\nRemember to crop first and scale second.");
    c.Log(llWarning, "CropXXX is deprecated in favor of the crop avfilter");
    band = v;
    c.s.frameHeight -= v;
}

// The horizontal twin of the vertical check, working on frameWidth with the left or right band.
void CheckCropHorizontal(const TCall& c, int& band) {
    const int v = ParseInt(c.value);
    if (v <= 0)
        return;
    if (v >= c.s.frameWidth)
        throw FFmpegException("Horizontal crop dimensions are outside the range of the original "
                              "image.\nRemember to crop first and scale second.");
    c.Log(llWarning, "CropXXX is deprecated in favor of the crop avfilter");
    band = v;
    c.s.frameWidth -= v;
}

// Takes "w:h" or a plain number: "16:9" gives about 1.778 and "1.5" gives 1.5. A height of zero or
// less is refused before the division, so no infinity comes from it.
void SetAspect(const TCall& c) {
    double ratio = 0;
    const std::string& v = c.value;
    const size_t colon = v.find(':');
    if (colon != std::string::npos) {
        const double w = ParseFloat(v.substr(0, colon));
        const double h = ParseFloat(v.substr(colon + 1));
        if (h <= 0)
            throw FFmpegException("Incorrect aspect ratio specification.");
        ratio = w / h;
    } else {
        ratio = ParseFloat(v);
    }
    // A negative ratio would turn into a negative sample aspect ratio on the encoder.
    if (!(ratio > 0) || !std::isfinite(ratio))
        throw FFmpegException("Incorrect aspect ratio specification.");
    // Stored only after the positive and finite check passed, so a refused value keeps the earlier
    // ratio.
    c.s.aspectRatio = ratio;
}

// "list" only logs each pixel format's name, component count and bits per pixel, and leaves the
// state untouched.
void SetPixelFormat(const TCall& c) {
    if (c.value == "list") {
        c.Log(llInfo, "Pixel formats:");
        for (const AVPixFmtDescriptor* d = av_pix_fmt_desc_next(nullptr); d;
             d = av_pix_fmt_desc_next(d)) {
            c.Log(llInfo,
                  StrFormat("%-16s %d %3d", d->name, d->nb_components, av_get_bits_per_pixel(d)));
        }
        return;
    }
    // The name is looked up by the library; an unknown name throws and keeps the previous format.
    const AVPixelFormat fmt = av_get_pix_fmt(c.value.c_str());
    if (fmt == AV_PIX_FMT_NONE)
        throw FFmpegException(StrFormat("Unknown pixel format requested: %s", c.value.c_str()));
    c.s.pixelFormat = fmt;
}

void SetSampleFormat(const TCall& c) {
    if (c.value == "list") {
        char line[128];
        // Starting at -1 makes the library write its header line first, then one line per sample
        // format up to AV_SAMPLE_FMT_NB.
        for (int i = -1; i < AV_SAMPLE_FMT_NB; ++i) {
            av_get_sample_fmt_string(line, sizeof line, static_cast<AVSampleFormat>(i));
            c.Log(llInfo, line);
        }
        return;
    }
    // Unknown names are not refused here: the library returns AV_SAMPLE_FMT_NONE, and that is what
    // gets stored.
    c.s.sampleFormat = av_get_sample_fmt(c.value.c_str());
}

// An empty value changes nothing. "copy" sets only the copy flag and keeps any codecName already
// pending for the next stream.
void SetCodecName(const TCall& c, TStreamPending& pending) {
    if (c.value.empty())
        return;
    if (c.value == "copy") {
        pending.streamCopy = true;
        return;
    }
    // The last codec given for the next stream wins, a named one as much as "copy".
    pending.codecName = c.value;
    pending.streamCopy = false;
}

// Packs the four bytes little-endian with the first character lowest: "DIVX" becomes 0x58564944.
void SetTag(const TCall& c, TStreamPending& pending, const char* kind) {
    if (c.value.size() != 4)
        throw FFmpegException(StrFormat("%s tag parameter must be 4 chars", kind));
    const auto* b = reinterpret_cast<const unsigned char*>(c.value.data());
    pending.codecTag = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                       static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

// Only the filter name before any '=' is checked and queued; text after '=' is dropped. Empty
// values and values starting with '=' are ignored without error.
void AddBitstreamFilter(const TCall& c, TStreamPending& pending) {
    if (c.value.empty() || c.value[0] == '=')
        return;
    const std::string name = c.value.substr(0, c.value.find('='));
    if (!av_bsf_get_by_name(name.c_str()))
        throw FFmpegException(StrFormat("Unknown bitstream filter %s", name.c_str()));
    pending.bitstreamFilters.push_back(name);
}

// Needs 64 coefficients separated by commas, and any after the 64th are ignored. Each is cast to
// uint16_t, keeping only its low 16 bits. The target matrix is assigned only after all 64 parsed,
// so a syntax error keeps the previous matrix.
void SetMatrix(const TCall& c, std::optional<std::array<uint16_t, 64>>& matrix) {
    std::array<uint16_t, 64> m{};
    size_t pos = 0;
    for (int i = 0; i < 64; ++i) {
        if (pos >= c.value.size())
            throw FFmpegException(
                StrFormat("Syntax error in matrix \"%s\" at coeff %d", c.value.c_str(), i));
        size_t end = 0;
        const long coeff = options::ParseLongAuto(c.value, pos, end);
        m[i] = static_cast<uint16_t>(coeff);
        const size_t comma = c.value.find(',', end);
        // With no further comma, pos goes one past the end, so the next iteration throws the
        // coefficient-count error.
        pos = comma == std::string::npos ? c.value.size() + 1 : comma + 1;
    }
    matrix = m;
}

// Needs non-empty parts on both sides of the colon: "0:33" sets streamIds[0] to 33, while ":33" or
// "0:" are refused.
void SetStreamId(const TCall& c) {
    const size_t colon = c.value.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == c.value.size())
        throw FFmpegException(
            StrFormat("Invalid value \"%s\" for option \"%s\", required syntax is \"index:value\"",
                      c.value.c_str(), c.name.c_str()));
    const int index = ParseInt(c.value.substr(0, colon));
    if (index < 0 || index >= kMaxStreams)
        throw FFmpegException(StrFormat("stream index over MAX_STREAMS(%d)", kMaxStreams));
    c.s.streamIds[index] = ParseInt(c.value.substr(colon + 1));
}

// Reads "stream<sep>scale", where <sep> is any single character: "1:0.5" gives stream 1 scale 0.5.
// A missing or unparsable scale leaves the stored value at 0.
void SetTsScale(const TCall& c) {
    size_t end = 0;
    const long stream = options::ParseLongAuto(c.value, 0, end);
    if (end < c.value.size())
        ++end;
    double scale = 0;
    if (end < c.value.size())
        std::from_chars(c.value.data() + end, c.value.data() + c.value.size(), scale);
    // Negative indexes are refused as well: they would address outside the table.
    if (stream < 0 || stream >= kMaxStreams)
        throw FFmpegException(StrFormat("stream index over MAX_STREAMS(%d)", kMaxStreams));
    c.s.nextInputTsScale[stream] = scale;
}

// The total number of maps is capped at MaxFiles() × kMaxStreams. "0.1" maps file 0 stream 1 and
// syncs on the same pair; "0.1:1.0" maps file 0 stream 1 and syncs on file 1 stream 0. Each
// separator is one skipped character of any kind.
void AddStreamMap(const TCall& c) {
    const int limit = c.job.MaxFiles() * kMaxStreams;
    if (static_cast<int>(c.s.streamMaps.size()) >= limit)
        throw FFmpegException(StrFormat("Too many stream maps (at most %d)", limit));
    const std::string& v = c.value;
    TStreamMap map;
    size_t p = 0;
    map.fileIndex = static_cast<int>(options::ParseLongAuto(v, 0, p));
    if (p < v.size())
        ++p;
    // The same variable is passed as start and end, so after the call p points just past the
    // stream index.
    map.streamIndex = static_cast<int>(options::ParseLongAuto(v, p, p));
    if (p < v.size()) {
        ++p;
        map.syncFileIndex = static_cast<int>(options::ParseLongAuto(v, p, p));
        if (p < v.size())
            ++p;
        map.syncStreamIndex = static_cast<int>(options::ParseLongAuto(v, p, p));
    } else {
        map.syncFileIndex = map.fileIndex;
        map.syncStreamIndex = map.streamIndex;
    }
    c.s.streamMaps.push_back(map);
}

// Reads "out<sep>in", e.g. "1:0" copies the metadata of input 1 into output... no: it sets
// outFileIndex 1 and inFileIndex 0; at most MaxFiles() maps are kept.
void AddMetaDataMap(const TCall& c) {
    const int limit = c.job.MaxFiles();
    if (static_cast<int>(c.s.metaDataMaps.size()) >= limit)
        throw FFmpegException(StrFormat("Too many meta-data maps (at most %d)", limit));
    TMetaDataMap map;
    size_t p = 0;
    map.outFileIndex = static_cast<int>(options::ParseLongAuto(c.value, 0, p));
    if (p < c.value.size())
        ++p;
    map.inFileIndex = static_cast<int>(options::ParseLongAuto(c.value, p, p));
    c.s.metaDataMaps.push_back(map);
}

// Sets "b" on the codec context of the kind, then reads it back, so library suffixes such as "64k"
// are judged after parsing (64000, no warning). If the set is refused, the read-back shows the
// earlier value and the warning is judged on that.
void SetBitRate(const TCall& c, AVMediaType kind) {
    c.s.generic.SetOnKind(kind, "b", c.value);
    if (c.s.generic.GetInt(kind, "b") < 1000)
        c.Log(llWarning, "WARNING: The bitrate parameter is set too low. It takes bits/s as "
                         "argument, not kbits/s");
}

// Refuses until the job counts at least one output, then calls the given job member to add the
// stream.
void NewStream(const TCall& c, void (IOptionJob::*add)()) {
    if (c.job.OutputCount() <= 0)
        throw FFmpegException("At least one output file must be specified");
    (c.job.*add)();
}

// Splits an optional norm prefix from the target: "pal-dvd" gives type "dvd" and norm "pal", while
// "dvd" keeps norm "auto". "ntsc" is always passed as the third argument.
void ApplyTargetOption(const TCall& c) {
    std::string type = c.value;
    std::string norm = "auto";
    for (const char* prefix : {"pal-", "ntsc-", "film-"}) {
        const std::string p = prefix;
        if (type.compare(0, p.size(), p) == 0) {
            norm = p.substr(0, p.size() - 1);
            type = type.substr(p.size());
            break;
        }
    }
    c.job.ApplyTarget(type, norm, "ntsc");
}

// Built by the lambda at the first call and shared by IsTableOption and SetOption afterwards; C++
// makes this one-time initialisation of a function-local static thread-safe.
const std::unordered_map<std::string, THandler>& Table() {
    static const std::unordered_map<std::string, THandler> table = [] {
        std::unordered_map<std::string, THandler> t;
        // These names are accepted so they never reach the generic setter; they only log that they
        // were ignored.
        auto nothing = [](const TCall& c) { c.Log(llInfo, "Do nothing: option - " + c.name); };
        for (const char* n : {"L", "h", "version", "formats", "codecs", "bsfs", "protocols",
                              "filters", "i", "y", "benchmark"})
            t[n] = nothing;

        // Without a logger instance the value is dropped silently; a bad level name becomes an
        // FFmpegException.
        t["loglevel"] = [](const TCall& c) {
            if (TFFLogger* logger = TFFLogger::Instance()) {
                try {
                    logger->SetLogLevelByName(c.value);
                } catch (const std::invalid_argument& e) {
                    throw FFmpegException(e.what());
                }
            }
        };
        // "pgmyuv" is rewritten to "image2" and raises the compatibility flag; any other name is
        // stored as given.
        t["f"] = [](const TCall& c) {
            if (c.value == "pgmyuv") {
                c.Log(llInfo, "pgmyuv format is deprecated, use image2");
                c.s.pgmyuvCompat = true;
                c.s.formatName = "image2";
            } else {
                c.s.formatName = c.value;
            }
        };
        t["map"] = AddStreamMap;
        t["map_meta_data"] = AddMetaDataMap;
        // The duration also goes to the job as its total, besides being kept as the recording
        // limit.
        t["t"] = [](const TCall& c) {
            c.s.recordingTimeUs = options::ParseDurationUs(c.name, c.value);
            c.job.SetTotalDurationUs(c.s.recordingTimeUs);
        };
        t["fs"] = [](const TCall& c) { c.s.fileSizeLimitBytes = options::ParseInt64(c.value); };
        t["ss"] = [](const TCall& c) {
            c.s.startTimeUs = options::ParseDurationUs(c.name, c.value);
        };
        t["itsoffset"] = [](const TCall& c) {
            c.s.inputTsOffsetUs = options::ParseDurationUs(c.name, c.value);
        };
        t["itsscale"] = SetTsScale;
        // The date in microseconds is rounded to the nearest second: 1500000 µs gives 2.
        t["timestamp"] = [](const TCall& c) {
            const int64_t us = options::ParseDateUs(c.name, c.value);
            c.s.recordingTimestampSec = std::llround(static_cast<double>(us) / 1000000.0);
        };
        // Splits at the first '=' only, so "title=a=b" stores key "title" with value "a=b";
        // repeated keys are all appended.
        t["metadata"] = [](const TCall& c) {
            const size_t eq = c.value.find('=');
            if (eq == std::string::npos)
                throw FFmpegException("Missing =");
            c.s.metadata.emplace_back(c.value.substr(0, eq), c.value.substr(eq + 1));
        };
        t["dframes"] = [](const TCall& c) { c.s.maxDataFrames = ParseInt(c.value); };
        t["vframes"] = [](const TCall& c) { c.s.maxVideoFrames = ParseInt(c.value); };
        t["aframes"] = [](const TCall& c) { c.s.maxAudioFrames = ParseInt(c.value); };
        t["timelimit"] = [](const TCall& c) {
            c.Log(llWarning, "Warning: -timelimit not implemented on Windows");
        };
        t["dump"] = [](const TCall& c) { c.s.dumpPackets = ParseBool(c.value); };
        t["hex"] = [](const TCall& c) { c.s.hexDump = ParseBool(c.value); };
        t["re"] = [](const TCall& c) { c.s.readRealTime = ParseBool(c.value); };
        t["loop_input"] = [](const TCall& c) { c.s.loopInput = ParseBool(c.value); };
        t["loop_output"] = [](const TCall& c) { c.s.loopOutput = ParseInt(c.value); };
        t["v"] = [](const TCall& c) { c.s.jobLogLevel = ParseInt(c.value); };
        t["target"] = ApplyTargetOption;
        t["threads"] = [](const TCall& c) { throw FFmpegException("TODO: option - " + c.name); };
        t["vsync"] = [](const TCall& c) { c.s.videoSyncMethod = ParseInt(c.value); };
        t["async"] = [](const TCall& c) { c.s.audioSyncMethod = ParseInt(c.value); };
        t["adrift_threshold"] = [](const TCall& c) {
            c.s.audioDriftThresholdSec = static_cast<float>(ParseFloat(c.value));
        };
        t["dts_delta_threshold"] = [](const TCall& c) {
            c.s.dtsDeltaThresholdSec = static_cast<float>(ParseFloat(c.value));
        };
        t["vglobal"] = [](const TCall& c) { c.s.videoGlobalHeader = ParseInt(c.value); };
        // The value is ignored; giving the option at all turns copying of timestamps on, and
        // xerror below works the same way.
        t["copyts"] = [](const TCall& c) { c.s.copyTimestamps = true; };
        t["shortest"] = [](const TCall& c) { c.s.shortest = ParseBool(c.value); };
        t["programid"] = [](const TCall& c) { c.s.programId = ParseInt(c.value); };
        t["xerror"] = [](const TCall& c) { c.s.exitOnError = true; };
        t["copyinkf"] = [](const TCall& c) { c.s.copyInitialNonKeyFrames = ParseInt(c.value); };
        t["b"] = [](const TCall& c) { SetBitRate(c, AVMEDIA_TYPE_VIDEO); };
        // Copies the handler of "b", so "vb" also sets the video bitrate.
        t["vb"] = t["b"];
        t["ab"] = [](const TCall& c) { SetBitRate(c, AVMEDIA_TYPE_AUDIO); };
        // The library parses rates such as "25" or "30000/1001"; both parts must also be positive.
        t["r"] = [](const TCall& c) {
            AVRational rate{0, 0};
            if (av_parse_video_rate(&rate, c.value.c_str()) < 0 || rate.num <= 0 || rate.den <= 0)
                throw FFmpegException("Incorrect frame rate");
            c.s.frameRate = rate;
        };
        // An empty value keeps the old size. A new size replaces width and height outright, wiping
        // any shrink done by earlier crop options.
        t["s"] = [](const TCall& c) {
            if (c.value.empty())
                return;
            int w = 0, h = 0;
            if (av_parse_video_size(&w, &h, c.value.c_str()) < 0)
                throw FFmpegException("Incorrect frame size");
            c.s.frameWidth = w;
            c.s.frameHeight = h;
        };
        t["aspect"] = SetAspect;
        t["pix_fmt"] = SetPixelFormat;
        t["croptop"] = [](const TCall& c) { CheckCropVertical(c, c.s.cropTop); };
        t["cropbottom"] = [](const TCall& c) { CheckCropVertical(c, c.s.cropBottom); };
        t["cropleft"] = [](const TCall& c) { CheckCropHorizontal(c, c.s.cropLeft); };
        t["cropright"] = [](const TCall& c) { CheckCropHorizontal(c, c.s.cropRight); };
        // Padding options are always refused and point to the pad filter instead.
        for (const char* n : {"padtop", "padbottom", "padleft", "padright", "padcolor"})
            t[n] = [](const TCall&) { throw FFmpegException("Please use vfilters=pad"); };
        t["intra"] = [](const TCall& c) { c.s.intraOnly = ParseBool(c.value); };
        t["vn"] = [](const TCall& c) { c.s.video.disabled = ParseBool(c.value); };
        t["an"] = [](const TCall& c) { c.s.audio.disabled = ParseBool(c.value); };
        t["sn"] = [](const TCall& c) { c.s.subtitle.disabled = ParseBool(c.value); };
        t["vdt"] = [](const TCall& c) { c.s.videoDiscard = ParseInt(c.value); };
        // Valid range is above 0 up to 255; a NaN fails the first test and is refused too.
        t["qscale"] = [](const TCall& c) {
            const double q = ParseFloat(c.value);
            if (!(q > 0) || q > 255)
                throw FFmpegException("qscale must be > 0.0 and <= 255");
            c.s.qscale = static_cast<float>(q);
        };
        t["rc_override"] = [](const TCall& c) { c.s.rcOverride = c.value; };
        t["vcodec"] = [](const TCall& c) { SetCodecName(c, c.s.video); };
        t["acodec"] = [](const TCall& c) { SetCodecName(c, c.s.audio); };
        t["scodec"] = [](const TCall& c) { SetCodecName(c, c.s.subtitle); };
        t["me_threshold"] = [](const TCall& c) { c.s.meThreshold = ParseInt(c.value); };
        t["sameq"] = [](const TCall& c) { c.s.sameQuality = ParseBool(c.value); };
        t["pass"] = [](const TCall& c) {
            const int pass = ParseInt(c.value);
            if (pass != 1 && pass != 2)
                throw FFmpegException("pass number can be only 1 or 2");
            c.s.pass = pass;
        };
        t["passlogfile"] = [](const TCall& c) { c.s.passLogFilePrefix = c.value; };
        t["deinterlace"] = [](const TCall& c) { c.s.deinterlace = ParseBool(c.value); };
        t["psnr"] = [](const TCall& c) { c.s.psnr = ParseBool(c.value); };
        // The value is ignored: the name is built from the program folder and the local time, e.g.
        // 14:05:09 gives "<folder>vstats_140509.log".
        t["vstats"] = [](const TCall& c) {
            const std::time_t now = std::time(nullptr);
            std::tm local{};
            localtime_r(&now, &local);
            c.s.vstatsFileName = StrFormat(
                "%svstats_%s.log", ProgramFolder().c_str(),
                StrFormat("%02d%02d%02d", local.tm_hour, local.tm_min, local.tm_sec).c_str());
        };
        t["vstats_file"] = [](const TCall& c) { c.s.vstatsFileName = c.value; };
        // The job reports whether the hook was added; false becomes an exception naming the value.
        t["vhook"] = [](const TCall& c) {
            if (!c.job.AddFrameHook(c.value))
                throw FFmpegException("Failed to add video hook function: " + c.value);
        };
        // An empty value keeps earlier filters; "vf" below shares this handler.
        t["vfilters"] = [](const TCall& c) {
            if (!c.value.empty())
                c.s.videoFilters = c.value;
        };
        t["vf"] = t["vfilters"];
        t["intra_matrix"] = [](const TCall& c) { SetMatrix(c, c.s.intraMatrix); };
        t["inter_matrix"] = [](const TCall& c) { SetMatrix(c, c.s.interMatrix); };
        t["top"] = [](const TCall& c) { c.s.topFieldFirst = ParseInt(c.value); };
        t["dc"] = [](const TCall& c) { c.s.intraDcPrecision = ParseInt(c.value); };
        t["vtag"] = [](const TCall& c) { SetTag(c, c.s.video, "video"); };
        t["atag"] = [](const TCall& c) { SetTag(c, c.s.audio, "audio"); };
        t["stag"] = [](const TCall& c) { SetTag(c, c.s.subtitle, "subtitle"); };
        t["newvideo"] = [](const TCall& c) { NewStream(c, &IOptionJob::NewVideoStream); };
        t["newaudio"] = [](const TCall& c) { NewStream(c, &IOptionJob::NewAudioStream); };
        t["newsubtitle"] = [](const TCall& c) { NewStream(c, &IOptionJob::NewSubtitleStream); };
        t["vlang"] = [](const TCall& c) { c.s.video.language = c.value; };
        t["alang"] = [](const TCall& c) { c.s.audio.language = c.value; };
        t["slang"] = [](const TCall& c) { c.s.subtitle.language = c.value; };
        t["qphist"] = [](const TCall& c) { c.s.quantiserHistogram = ParseBool(c.value); };
        t["force_fps"] = [](const TCall& c) { c.s.forceFps = ParseBool(c.value); };
        t["streamid"] = SetStreamId;
        t["aq"] = [](const TCall& c) {
            c.s.audioQuality = static_cast<float>(ParseFloat(c.value));
        };
        // Rates and, below, channel counts of zero or less are ignored and keep the earlier value.
        t["ar"] = [](const TCall& c) {
            const int rate = ParseInt(c.value);
            if (rate > 0)
                c.s.audioSampleRate = rate;
        };
        t["ac"] = [](const TCall& c) {
            const int channels = ParseInt(c.value);
            if (channels > 0)
                c.s.audioChannels = channels;
        };
        t["vol"] = [](const TCall& c) { c.s.audioVolume = ParseInt(c.value); };
        t["sample_fmt"] = SetSampleFormat;
        t["vc"] = [](const TCall& c) { c.s.videoChannel = ParseInt(c.value); };
        t["tvstd"] = [](const TCall& c) { c.s.tvStandard = c.value; };
        t["isync"] = [](const TCall& c) { c.s.inputSync = ParseBool(c.value); };
        t["muxdelay"] = [](const TCall& c) {
            c.s.muxMaxDelaySec = static_cast<float>(ParseFloat(c.value));
        };
        t["muxpreload"] = [](const TCall& c) {
            c.s.muxPreloadSec = static_cast<float>(ParseFloat(c.value));
        };
        t["absf"] = [](const TCall& c) { AddBitstreamFilter(c, c.s.audio); };
        t["vbsf"] = [](const TCall& c) { AddBitstreamFilter(c, c.s.video); };
        t["sbsf"] = [](const TCall& c) { AddBitstreamFilter(c, c.s.subtitle); };
        // The option name is forwarded so ApplyPreset can tell which kind of preset is meant.
        for (const char* n : {"apre", "vpre", "spre", "fpre"})
            t[n] = [](const TCall& c) { ApplyPreset(c.s, c.job, c.name, c.value); };
        return t;
    }();
    return table;
}

} // namespace

// True only for names in the dispatcher table; names handled by the generic options give false.
bool IsTableOption(const std::string& name) {
    return Table().count(name) != 0;
}

// The table is searched first, so its names never reach the generic setter directly, even when a
// library table knows the same name. Other names go to the generic options with the pending video,
// audio and subtitle codec names as preferred codecs, so those codecs' private options are tried
// first. Exceptions from handlers propagate to the caller.
void SetOption(TOptionState& state, IOptionJob& job, const std::string& name,
               const std::string& value) {
    const auto& table = Table();
    const auto it = table.find(name);
    if (it != table.end()) {
        it->second(TCall{state, job, name, value});
        return;
    }
    state.generic.Set(name, value,
                      {state.video.codecName, state.audio.codecName, state.subtitle.codecName});
}
