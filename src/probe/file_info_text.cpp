/*
 * Builds the media information text from an opened format context. BuildFileInfoText writes the
 * file lines (name, format, size, duration, start, bit rate, time stamp, tags). It then writes
 * each program with the streams it lists, and after that every stream no program listed.
 * AppendStreamLine makes one stream's line from its id, language, reduced time base and the
 * library's codec description, plus aspect, rate and time fields. TCustomAVProbe::FileInfoText
 * feeds it the probe's context, name, size and file record.
 */
#include "file_info_text.h"

#include "av_probe.h"
#include "av_ptr.h"
#include "ff_logger.h"
#include "info_text_helpers.h"
#include "probe_text_helpers.h"
#include "str_format.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <cctype>
#include <cstdlib>

namespace {

// "s.ffffff" of a time in microseconds; the sign goes in front so that a negative start
// (audio priming, edit lists) reads "-0.021333".
std::string SecondsText(int64_t us) {
    const char* sign = us < 0 ? "-" : "";
    // The magnitude is negated in unsigned arithmetic, so even the most negative int64_t has a
    // defined result.
    const unsigned long long magnitude =
        us < 0 ? 0ull - static_cast<unsigned long long>(us) : static_cast<unsigned long long>(us);
    // %.6llu zero-pads the fraction to six digits: -21333 gives sign "-", 0 seconds and fraction
    // "021333".
    return StrFormat("%s%llu.%.6llu", sign, magnitude / 1000000, magnitude % 1000000);
}

AVRational Inverse(AVRational r) {
    return AVRational{r.den, r.num};
}
bool IsProper(AVRational r) {
    return r.num != 0 && r.den != 0;
}

// The library's own description of the codec ("Video: mpeg1video, yuv420p(tv), 352x288 ...").
// Its media type comes in lower case from this library generation; the information window looks
// for "Video:" and "Audio:", so the first letter is raised.
std::string CodecText(const AVStream* stream, AVRational* codecTimeBase, AVRational* codecSar) {
    *codecTimeBase = AVRational{0, 1};
    *codecSar = stream->codecpar->sample_aspect_ratio;
    std::string text;
    // A scratch context only to borrow the library's text; the smart pointer frees it on every
    // path.
    avp::CodecContextPtr codec(avcodec_alloc_context3(nullptr));
    if (codec && avcodec_parameters_to_context(codec.get(), stream->codecpar) >= 0) {
#if LIBAVFORMAT_VERSION_MAJOR < 61
        // Before library major 61 the stream's codec time base is copied in, so tbc can show it;
        // otherwise the context keeps the time base the parameter copy left.
        codec->time_base = av_stream_get_codec_timebase(stream);
#endif
        *codecTimeBase = codec->time_base;
        char buf[256] = "";
        avcodec_string(buf, sizeof buf, codec.get(), 0);
        text = buf;
    } else {
        // Without a context the line still has the "Type: name" shape the window searches for,
        // with "unknown" when the media type has no name.
        const char* type = av_get_media_type_string(stream->codecpar->codec_type);
        text = StrFormat("%s: %s", type ? type : "unknown",
                         avcodec_get_name(stream->codecpar->codec_id));
    }
    // Only the first character is raised, so "video: h264" becomes "Video: h264".
    if (!text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

} // namespace

void AppendStreamLine(std::vector<std::string>& lines, const AVFormatContext* context,
                      unsigned index) {
    const AVStream* stream = context->streams[index];
    std::string line = StrFormat("Stream #%u", index);
    if (context->iformat && (context->iformat->flags & AVFMT_SHOW_IDS))
        line += StrFormat("[0x%x]", static_cast<unsigned>(stream->id));
    const std::string language = GetMetadataValue(stream->metadata, "language");
    if (!language.empty())
        line += StrFormat("(%s)", language.c_str());

    const AVRational tb = stream->time_base;
    // The base is printed in lowest terms, 2/180000 as 1/90000; g is 0 only when both parts are 0,
    // and 1 then avoids dividing by zero.
    int64_t g = av_gcd(tb.num, tb.den);
    if (g == 0)
        g = 1;
    line += StrFormat(", %lld/%lld", static_cast<long long>(tb.num / g),
                      static_cast<long long>(tb.den / g));

    AVRational codecTimeBase;
    AVRational codecSar;
    line += ": " + CodecText(stream, &codecTimeBase, &codecSar);

    const AVRational sar = stream->sample_aspect_ratio;
    // PAR/DAR is added only when the stream's aspect is set and differs from the one in the codec
    // parameters. Example: 720x576 at 16:15 gives 11520:8640, reduced to DAR 4:3.
    if (sar.num != 0 && av_cmp_q(sar, codecSar) != 0) {
        int darNum = 0;
        int darDen = 0;
        av_reduce(&darNum, &darDen, static_cast<int64_t>(stream->codecpar->width) * sar.num,
                  static_cast<int64_t>(stream->codecpar->height) * sar.den, 1024 * 1024);
        line += StrFormat(", PAR %d:%d DAR %d:%d", sar.num, sar.den, darNum, darDen);
    }

    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        if (IsProper(stream->avg_frame_rate))
            line += RateText(av_q2d(stream->avg_frame_rate), "fps");
        if (IsProper(stream->r_frame_rate))
            line += RateText(av_q2d(stream->r_frame_rate), "tbr");
        // Each rate is added only when both its parts are non-zero, so a zero base never divides;
        // tbn and tbc are the inverted bases, 1/90000 giving ", 90k tbn".
        if (IsProper(tb))
            line += RateText(av_q2d(Inverse(tb)), "tbn");
        if (IsProper(codecTimeBase))
            line += RateText(av_q2d(Inverse(codecTimeBase)), "tbc");
    }

    // Times are converted with a usable base even when the stream's has a zero denominator.
    AVRational usableTb = tb;
    // {1,0} becomes {1,1} and {0,0} becomes {0,1}; the latter rescales every time to 0.
    if (usableTb.den == 0)
        usableTb.den = usableTb.num != 0 ? usableTb.num : 1;
    if (stream->start_time != AV_NOPTS_VALUE)
        line += ", StartTime: " +
                SecondsText(av_rescale_q(stream->start_time, usableTb, AV_TIME_BASE_Q));
    if (stream->duration == AV_NOPTS_VALUE)
        line += ", Duration: N/A";
    else
        line +=
            ", Duration: " + DurationText(av_rescale_q(stream->duration, usableTb, AV_TIME_BASE_Q));

    lines.push_back(std::move(line));
    AppendMetadataLines(lines, stream->metadata, "  ");
}

std::string BuildFileInfoText(const AVFormatContext* context, const std::string& fileName,
                              int64_t fileSize, const TFileStreamInfo& info) {
    std::vector<std::string> lines;
    const AVInputFormat* format = context->iformat;
    lines.push_back("File Name: " + fileName);
    lines.push_back(StrFormat("Format Name: %s", format && format->name ? format->name : ""));
    lines.push_back(
        StrFormat("Format Long Name: %s", format && format->long_name ? format->long_name : ""));
    lines.push_back("File Size: " + FileSizeText(fileSize));
    if (info.Duration == AV_NOPTS_VALUE || info.Duration < 0)
        lines.push_back("Duration: N/A");
    else
        lines.push_back("Duration: " + DurationText(info.Duration));
    // A negative container start is left out, unlike a stream's StartTime, which may be negative.
    if (info.StartTime != AV_NOPTS_VALUE && info.StartTime >= 0)
        lines.push_back("StartTime: " + SecondsText(info.StartTime));
    // Bit rate 0 or the -1 "not known" value both read N/A; otherwise whole kb/s, truncated.
    if (info.BitRate < 1)
        lines.push_back("Bit Rate: N/A");
    else
        lines.push_back(
            StrFormat("Bit Rate: %lld kb/s", static_cast<long long>(info.BitRate / 1000)));
    if (info.TimeStamp > 0)
        lines.push_back("Time Stamp: " + TimeStampText(info.TimeStamp));
    AppendMetadataLines(lines, context->metadata, "");

    // Marks streams already shown under a program; a stream listed by two programs appears under
    // both, but never again in the trailing list.
    std::vector<bool> printed(context->nb_streams, false);
    for (unsigned p = 0; p < context->nb_programs; ++p) {
        const AVProgram* program = context->programs[p];
        // Today's transport-stream demuxer names the keys "service_provider" and
        // "service_name"; older ones said "provider_name" and "name".
        const std::string provider =
            GetMetadataValue(program->metadata, "provider_name",
                             GetMetadataValue(program->metadata, "service_provider", "N/A"));
        const std::string name = GetMetadataValue(
            program->metadata, "name", GetMetadataValue(program->metadata, "service_name", "N/A"));
        lines.push_back(StrFormat("Program %d %s@%s", program->id, provider.c_str(), name.c_str()));
        AppendMetadataLines(lines, program->metadata, "  ");
        for (unsigned k = 0; k < program->nb_stream_indexes; ++k) {
            const unsigned index = program->stream_index[k];
            // A program index past the stream array is skipped instead of read.
            if (index >= context->nb_streams)
                continue;
            AppendStreamLine(lines, context, index);
            printed[index] = true;
        }
    }
    for (unsigned i = 0; i < context->nb_streams; ++i)
        if (!printed[i])
            AppendStreamLine(lines, context, i);

    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

std::string TCustomAVProbe::FileInfoText() {
    // Without a context nothing is built; the warning goes through ReportError and the caller gets
    // an empty string.
    if (!FormatContext()) {
        ReportError(AV_LOG_WARNING, "file not loaded.");
        return {};
    }
    TFileStreamInfo info;
    GetFileStreamInfo(info);
    return BuildFileInfoText(FormatContext(), FileName(), FileSize(), info);
}
