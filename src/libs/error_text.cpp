#include "error_text.h"

#include "str_format.h"

extern "C" {
#include <libavutil/error.h>
}

#include <cerrno>

std::string LibraryErrorCodeText(int code) {
    switch (code) {
    case AVERROR(ENOENT):
        return "No such file or directory";
    case AVERROR(EIO):
        return "I/O error";
    case AVERROR(ENOMEM):
        return "Not enough memory";
    case AVERROR(EINVAL):
    case AVERROR_INVALIDDATA:
        return "Invalid data found when processing input";
    case AVERROR(EPIPE):
    case AVERROR_EOF:
        return "End of file";
    case AVERROR(EDOM):
        return "Number syntax expected in filename";
    case AVERROR(EILSEQ):
    case AVERROR_DEMUXER_NOT_FOUND:
    case AVERROR_MUXER_NOT_FOUND:
        return "Unknown format";
    case AVERROR_PROTOCOL_NOT_FOUND:
        return "Unsupported network protocol";
    case AVERROR_PATCHWELCOME:
        return "Not yet implemented in FFmpeg";
    default:
        break;
    }
    // Codes of today's libraries that the table does not name (permission denied, no space left
    // on device, ...) keep the library's own words: they tell the user more than a number.
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    if (av_strerror(code, text, sizeof text) == 0 && text[0] != '\0')
        return text;
    return StrFormat("Error number %d occurred", code);
}

std::string LibraryErrorText(const std::string& name, int code) {
    return name + ": " + LibraryErrorCodeText(code);
}
