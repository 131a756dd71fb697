#pragma once

#include "probe_records.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <string>
#include <vector>

// The media information text. The main window cuts values out of it by its labels ("File Size:",
// "Duration:", "StartTime:", "Bit Rate:", "Stream #0", "Video:", "Audio:", ", StartTime:"), so
// labels, order and punctuation must not change.

// Appends the line of stream `index` ("Stream #1(eng), 1/1000: Audio: ...") and its tags.
void AppendStreamLine(std::vector<std::string>& lines, const AVFormatContext* context,
                      unsigned index);

// The whole text, every line ended by "\r\n". `fileName` is the name as the user knows it.
std::string BuildFileInfoText(const AVFormatContext* context, const std::string& fileName,
                              int64_t fileSize, const TFileStreamInfo& info);
