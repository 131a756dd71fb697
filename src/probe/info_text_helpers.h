#pragma once

extern "C" {
#include <libavutil/dict.h>
}

#include <cstdint>
#include <string>
#include <vector>

// Number and tag texts of the media information text; the engine and the player use the first
// ones too. None of them depends on the process locale: the decimal separator is always '.'.

// "%.2f GB" above 2^30 bytes, "%.2f MB" above 2^20, "%.2f KB" above 2^10, else "%d Byte".
std::string FileSizeText(int64_t sizeBytes);

// "hh:mm:ss.mmm" of a time in microseconds (hours grow past 24 and past two digits);
// "N/A" for AV_NOPTS_VALUE.
std::string DurationText(int64_t durationUs);

// ", 29.97 fps" when the rate has hundredths, ", 25 fps" when whole, ", 90k tbn" when a whole
// multiple of 1000.
std::string RateText(double rate, const std::string& unit);

// Local "yyyy-mm-dd hh:nn:ss" of a UTC time stamp, shifted by the standard (non-daylight) offset
// of the current time zone.
std::string TimeStampText(int64_t secondsSinceEpoch);

// How a tag key is shown: the ID3 frame names (TIT2, TALB, ...) as their plain names, any
// other key unchanged.
std::string MetadataDisplayKey(const std::string& key);

// Appends the "Metadata:" block of `tags` with `indent` in front: nothing when there are no tags
// or when the only tag is "language" (it is shown beside the stream number instead).
void AppendMetadataLines(std::vector<std::string>& lines, const AVDictionary* tags,
                         const std::string& indent);
