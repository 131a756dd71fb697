#pragma once

#include <array>
#include <string>
#include <string_view>

class TCustomAVProbe;

// The media information fields of the main window: what the probe says of one source file,
// kept as texts for the information window. Some come from the probe's records, some are cut
// out of its information text.
struct TMediaInfoFields {
    std::string InfoText;           // the probe's information text
    std::string InfoFileName;       // the probe's file name
    std::string InfoFormatName;     // "mpeg"
    std::string InfoFormatLongName; // "MPEG-PS (MPEG-2 Program Stream)"
    std::string InfoFileSize;       // " 1.23 MB": what follows "File Size:" on its line
    std::string InfoDuration;       // " 00:01:23": the duration without its milliseconds
    std::string InfoBitRate;        // " 1234 kb/s"
    std::string InfoVideoStream;    // "Video: mpeg1video, ..." up to its start time
    std::string InfoAudioStream;    // "Audio: mp2, ..." up to its start time
    std::string InfoWidth;          // of the first video stream; "-1" when none
    std::string InfoHeight;
    std::string InfoFrameRate;    // "25.00"
    std::string InfoVideoBitrate; // kbit/s, rounded half to even
    std::string InfoSampleRate;   // of the first audio stream
    std::string InfoChannels;
    std::string InfoAudioBitrate; // kbit/s, rounded half to even
};

// Cuts InfoFileSize, InfoDuration, InfoBitRate, InfoVideoStream and InfoAudioStream out of
// InfoText. Each file value is the rest of its own line; a stream description runs from its
// "Video:" / "Audio:" to its ", StartTime:" (or, for a stream without a start time, its
// ", Duration:") on the same line.
void CutInfoTexts(TMediaInfoFields& fields);

// Loads `fileName` with `probe` and fills every field. A file the probe cannot read gives empty
// texts and -1 values, as the probe's records hold them.
TMediaInfoFields ReadMediaInfo(TCustomAVProbe& probe, const std::string& fileName);

// The fifteen values of the information window, in the order of its labels, and their groups.
enum TMediaInfoLabel {
    ilFileName,
    ilFormatName,
    ilDuration,
    ilFileSize,
    ilBitRate,
    ilFormatLongName,
    ilExtension,
    ilResolution,
    ilFrameRate,
    ilVideoBitrate,
    ilVideoStream,
    ilSampleRate,
    ilChannels,
    ilAudioBitrate,
    ilAudioStream,
};
constexpr int kMediaInfoLabelCount = 15;
constexpr int kMediaInfoGroupCount = 3;

// "文件格式信息", "视频格式信息", "音频格式信息".
std::string_view MediaInfoGroupCaption(int group);
// The group of a value (0, 1 or 2) and its caption label ("视频分辨率：").
int MediaInfoGroupOf(TMediaInfoLabel label);
std::string_view MediaInfoCaption(TMediaInfoLabel label);

// The texts the window shows. The cut texts lose the blank after their marker's colon. The
// channel label reads "单声道", "立体声", or the count for any other layout ("6声道"); a
// duration of "N/A" reads "N/A".
std::array<std::string, kMediaInfoLabelCount> MediaInfoLabelTexts(const TMediaInfoFields& fields);
