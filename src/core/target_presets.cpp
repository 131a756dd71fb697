// Target presets: everything an output needs to be a Video CD, Super Video CD, DVD-Video or DV
// file, set through the same option setters the user's options go through, so that options given
// after the preset override single values.

#include "custom_ffmpeg.h"
#include "ff_logger.h"
#include "ffmpeg_exception.h"
#include "option_dispatcher.h"
#include "str_format.h"

#include <cmath>

namespace {

enum class TNorm { Pal, Ntsc, Film };

// PAL, NTSC or film from a rate in thousandths of a frame per second; false when it is none of
// them.
bool NormOfRate(long long milliFps, TNorm& norm) {
    if (milliFps == 25000) {
        norm = TNorm::Pal;
        return true;
    }
    if (milliFps == 23976 || milliFps == 29970) {
        norm = TNorm::Ntsc;
        return true;
    }
    return false;
}

long long MilliFps(long long num, long long den) {
    return den == 0 ? 0
                    : std::llround(static_cast<double>(num) * 1000.0 / static_cast<double>(den));
}

} // namespace

void TCustomFFmpeg::ApplyTarget(const std::string& type, const std::string& normName,
                                const std::string& defaultNorm) {
    TNorm norm = TNorm::Pal;
    if (normName == "pal") {
        norm = TNorm::Pal;
    } else if (normName == "ntsc") {
        norm = TNorm::Ntsc;
    } else if (normName == "film") {
        norm = TNorm::Film;
    } else {
        const AVRational rate = Pending.frameRate;
        if (rate.num <= 0 || rate.den <= 0)
            throw FFmpegException("frame_rate is invalid.");
        bool decided = NormOfRate(MilliFps(rate.num, rate.den), norm);
        for (size_t f = 0; !decided && f < inputFiles_.size(); ++f) {
            const AVFormatContext* ic = inputFiles_[f].Ctx.get();
            for (unsigned i = 0; !decided && i < ic->nb_streams; ++i) {
                const AVStream* st = ic->streams[i];
                if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
                    continue;
                // The stream's own frame duration, as its codec states it.
                const AVRational tb =
                    av_inv_q(st->avg_frame_rate.num ? st->avg_frame_rate : st->r_frame_rate);
                if (tb.num != 0)
                    decided = NormOfRate(MilliFps(tb.den, tb.num), norm);
            }
        }
        if (!decided)
            norm = defaultNorm == "film"   ? TNorm::Film
                   : defaultNorm == "ntsc" ? TNorm::Ntsc
                                           : TNorm::Pal;
        if (Pending.jobLogLevel > 0)
            LogComponentFmt(this, llVerbose, "Assuming %s for target.",
                            norm == TNorm::Pal ? "PAL" : "NTSC");
    }

    const bool pal = norm == TNorm::Pal;
    const char* rate = pal ? "25" : norm == TNorm::Ntsc ? "30000/1001" : "24000/1001";
    const char* gop = pal ? "15" : "18";
    auto set = [this](const char* name, const std::string& value) {
        SetOption(Pending, *this, name, value);
    };
    auto generic = [this](const char* name, const char* value) {
        Pending.generic.Set(
            name, value,
            {Pending.video.codecName, Pending.audio.codecName, Pending.subtitle.codecName});
    };

    const char* defaultAspect = nullptr;
    if (type == "vcd") {
        set("vcodec", "mpeg1video");
        set("acodec", "mp2");
        set("f", "vcd");
        set("s", pal ? "352x288" : "352x240");
        set("r", rate);
        generic("g", gop);
        generic("b", "1150000");
        generic("maxrate", "1150000");
        generic("minrate", "1150000");
        generic("bufsize", "327680"); // 40 kB of VBV buffer, in bits
        generic("ab", "224000");
        set("ar", "44100");
        set("ac", "2");
        generic("packetsize", "2324");
        generic("muxrate", "1411200"); // 75 sectors of 2352 bytes per second
        // The VBV delay of the stream: the first pack may only be read this long before its
        // decoding time.
        Pending.muxPreloadSec = 0.44f;
        defaultAspect = "4:3";
    } else if (type == "svcd") {
        set("vcodec", "mpeg2video");
        set("acodec", "mp2");
        set("f", "svcd");
        set("s", pal ? "480x576" : "480x480");
        set("r", rate);
        generic("g", gop);
        generic("b", "2040000");
        generic("maxrate", "2516000");
        generic("minrate", "0");
        generic("bufsize", "1835008"); // 224 kB
        // Room for the scan offset user data that SVCD players read; today's MPEG-2 encoder
        // takes it as an option of its own rather than a flag.
        generic("scan_offset", "1");
        generic("ab", "224000");
        set("ar", "44100");
        if (Pending.audioChannels == 1)
            set("ac", "2");
        generic("packetsize", "2324");
        defaultAspect = "4:3";
    } else if (type == "dvd") {
        set("vcodec", "mpeg2video");
        set("acodec", "ac3");
        set("f", "dvd");
        set("s", pal ? "720x576" : "720x480");
        set("r", rate);
        generic("g", gop);
        generic("b", "6000000");
        generic("maxrate", "9000000");
        generic("minrate", "0");
        generic("bufsize", "1835008"); // 224 kB
        generic("ab", "448000");
        set("ar", "48000");
        if (Pending.audioChannels == 1)
            set("ac", "2");
        generic("packetsize", "2048");  // one DVD sector
        generic("muxrate", "10080000"); // 10.08 Mbit/s
        defaultAspect = "16:9";
    } else if (type == "dv" || type == "dv50") {
        set("f", "dv");
        set("s", pal ? "720x576" : "720x480");
        set("pix_fmt", type == "dv50" ? "yuv422p" : pal ? "yuv420p" : "yuv411p");
        set("r", rate);
        set("ar", "48000");
        set("ac", "2");
    } else {
        throw FFmpegException("Unknown target type");
    }

    if (defaultAspect != nullptr && Pending.aspectRatio == 0) {
        LogComponentFmt(this, llInfo, "Assuming %s for aspect ratio", defaultAspect);
        set("aspect", defaultAspect);
    }
}
