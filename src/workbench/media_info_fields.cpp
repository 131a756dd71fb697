/*
 * Turns a probe's report on one media file into the texts of the information window. ReadMediaInfo
 * loads the file and copies the probe's names and information text. CutInfoTexts then cuts the
 * size, duration, bit rate and stream descriptions out of that text by their markers, and the
 * first audio and video stream records are turned into strings before the probe is closed.
 * MediaInfoLabelTexts maps the fields to the fifteen label texts in enum order, and the two tables
 * give each label its group and caption.
 */
#include "media_info_fields.h"

#include "add_rules.h"
#include "av_probe.h"
#include "str_format.h"

#include <cmath>

namespace {

// Indexed by group number: 0 is the file, 1 the video and 2 the audio.
constexpr std::string_view kGroups[kMediaInfoGroupCount] = {"文件格式信息", "视频格式信息",
                                                            "音频格式信息"};

struct TLabelInfo {
    int Group;
    std::string_view Caption;
};

// Indexed by TMediaInfoLabel, so the entries must stay in the enum's order.
constexpr TLabelInfo kLabels[kMediaInfoLabelCount] = {
    {0, "文件名："},   {0, "文件格式："},     {0, "播放时长："},   {0, "文件大小："},
    {0, "比特率："},   {0, "文件格式全名："}, {0, "文件扩展名："}, {1, "视频分辨率："},
    {1, "视频帧率："}, {1, "视频比特率："},   {1, "视频流信息："}, {2, "音频采样率："},
    {2, "音频声道："}, {2, "音频比特率："},   {2, "音频流信息："},
};

// End of the line that holds position `from` (the position of its line break, or the end).
std::size_t LineEnd(const std::string& text, std::size_t from) {
    // Stops at either \r or \n, so text with CRLF line ends gives the same values.
    const std::size_t end = text.find_first_of("\r\n", from);
    return end == std::string::npos ? text.size() : end;
}

// What follows `marker` on its line (the blank after the colon included); empty without it.
std::string LineValue(const std::string& text, std::string_view marker) {
    // Only the first occurrence of the marker is used.
    const std::size_t at = text.find(marker);
    if (at == std::string::npos)
        return {};
    const std::size_t from = at + marker.size();
    // For example, "File Size: 1.23 MB\n" with the marker "File Size:" gives " 1.23 MB".
    return text.substr(from, LineEnd(text, from) - from);
}

// From `marker` ("Video:") to the stream line's ", StartTime:", else its ", Duration:", else the
// end of the line; empty without the marker.
std::string StreamDescription(const std::string& text, std::string_view marker) {
    const std::size_t at = text.find(marker);
    if (at == std::string::npos)
        return {};
    const std::string line = text.substr(at, LineEnd(text, at) - at);
    // ", StartTime:" is tried first: "Video: mpeg1video, 352x288, StartTime: 0.5, Duration: 10"
    // gives "Video: mpeg1video, 352x288".
    for (std::string_view end : {", StartTime:", ", Duration:"}) {
        const std::size_t stop = line.find(end);
        if (stop != std::string::npos)
            return line.substr(0, stop);
    }
    return line;
}

// "00:01:23.456" without its milliseconds; any other text ("N/A") as it is.
std::string WithoutMilliseconds(const std::string& duration) {
    const std::size_t dot = duration.rfind('.');
    // The cut happens only with exactly three digits after the last dot: " 00:01:23.456" becomes "
    // 00:01:23", while " 00:01:23.45" and "N/A" stay as they are.
    if (dot == std::string::npos || dot + 4 != duration.size())
        return duration;
    for (std::size_t i = dot + 1; i < duration.size(); ++i)
        if (duration[i] < '0' || duration[i] > '9')
            return duration;
    return duration.substr(0, dot);
}

std::string Kilobits(std::int64_t bitsPerSecond) {
    // The default rounding mode rounds halves to the even neighbour.
    const double kbit = std::nearbyint(static_cast<double>(bitsPerSecond) / 1000.0);
    return std::to_string(static_cast<long long>(kbit));
}

std::string Trimmed(const std::string& text) {
    // A text made only of blanks gives an empty string.
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace

void CutInfoTexts(TMediaInfoFields& f) {
    f.InfoVideoStream = StreamDescription(f.InfoText, "Video:");
    f.InfoAudioStream = StreamDescription(f.InfoText, "Audio:");
    f.InfoFileSize = LineValue(f.InfoText, "File Size:");
    f.InfoDuration = WithoutMilliseconds(LineValue(f.InfoText, "Duration:"));
    f.InfoBitRate = LineValue(f.InfoText, "Bit Rate:");
}

TMediaInfoFields ReadMediaInfo(TCustomAVProbe& probe, const std::string& fileName) {
    TMediaInfoFields f;
    // The result is not examined: a file the probe cannot read shows empty and -1 values.
    probe.LoadFile(fileName, "");
    f.InfoFileName = probe.FileName();
    f.InfoFormatName = probe.FormatName();
    f.InfoText = probe.FileInfoText();
    f.InfoFormatLongName = probe.FormatLongName();
    CutInfoTexts(f);

    TAudioStreamInfo audio;
    // Each record is read only when the stream exists; otherwise it keeps its default-constructed
    // values.
    if (probe.FirstAudioStreamIndex() >= 0)
        probe.GetAudioStreamInfo(probe.FirstAudioStreamIndex(), audio);
    TVideoStreamInfo video;
    if (probe.FirstVideoStreamIndex() >= 0)
        probe.GetVideoStreamInfo(probe.FirstVideoStreamIndex(), video);
    f.InfoWidth = std::to_string(video.Width);
    f.InfoHeight = std::to_string(video.Height);
    // For example, 30000/1001 gives "29.97". A zero denominator is never divided by and gives
    // "0.00".
    f.InfoFrameRate = video.FrameRateDen != 0
                          ? FormatFixed(static_cast<double>(video.FrameRateNum) /
                                            static_cast<double>(video.FrameRateDen),
                                        2)
                          : FormatFixed(0.0, 2);
    f.InfoVideoBitrate = Kilobits(video.BitRate);
    f.InfoSampleRate = std::to_string(audio.SampleRate);
    f.InfoChannels = std::to_string(audio.Channels);
    f.InfoAudioBitrate = Kilobits(audio.BitRate);
    // The probe is closed only after every record has been read.
    probe.CloseFile();
    return f;
}

std::string_view MediaInfoGroupCaption(int group) {
    // A group outside 0 to 2 gives an empty caption.
    return (group >= 0 && group < kMediaInfoGroupCount) ? kGroups[group] : std::string_view();
}

int MediaInfoGroupOf(TMediaInfoLabel label) {
    // There is no range check: `label` must be one of the enum's values.
    return kLabels[label].Group;
}

std::string_view MediaInfoCaption(TMediaInfoLabel label) {
    return kLabels[label].Caption;
}

std::array<std::string, kMediaInfoLabelCount> MediaInfoLabelTexts(const TMediaInfoFields& f) {
    std::array<std::string, kMediaInfoLabelCount> t;
    t[ilFileName] = add_rules::ExtractFileName(f.InfoFileName);
    t[ilFormatName] = f.InfoFormatName;
    t[ilDuration] = Trimmed(f.InfoDuration);
    t[ilFileSize] = Trimmed(f.InfoFileSize);
    t[ilBitRate] = Trimmed(f.InfoBitRate);
    t[ilFormatLongName] = f.InfoFormatLongName;
    t[ilExtension] = add_rules::ExtractFileExt(f.InfoFileName);
    // For example, "720*576".
    t[ilResolution] = f.InfoWidth + "*" + f.InfoHeight;
    t[ilFrameRate] = f.InfoFrameRate;
    t[ilVideoBitrate] = f.InfoVideoBitrate + "  kbps";
    // The check is made on InfoText itself: a file with no video stream shows "无" rather than an
    // empty description.
    t[ilVideoStream] = f.InfoText.find("Video:") == std::string::npos ? "无" : f.InfoVideoStream;
    t[ilSampleRate] = f.InfoSampleRate;
    // Any layout besides mono and stereo shows its count rather than a stale text.
    if (f.InfoChannels == "1")
        t[ilChannels] = "单声道";
    else if (f.InfoChannels == "2")
        t[ilChannels] = "立体声";
    else if (!f.InfoChannels.empty() && f.InfoChannels[0] != '-' && f.InfoChannels != "0")
        t[ilChannels] = f.InfoChannels + "声道";
    else
        t[ilChannels] = f.InfoChannels;
    // Two blanks come before "kbps", as for the video; a file without audio reads "0  kbps"
    // through Kilobits.
    t[ilAudioBitrate] = f.InfoAudioBitrate + "  kbps";
    t[ilAudioStream] = f.InfoText.find("Audio:") == std::string::npos ? "无" : f.InfoAudioStream;
    return t;
}
