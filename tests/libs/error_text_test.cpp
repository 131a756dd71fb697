/*
 * Checks the text given for library error codes: named codes get fixed wording, an errno-based
 * code the table does not name keeps the library's own wording, and an unknown number falls back
 * to a numbered message. LibraryErrorText puts the file name and a colon before that text.
 */
#include "error_text.h"

extern "C" {
#include <libavutil/error.h>
}

#include <cerrno>
#include <gtest/gtest.h>

TEST(LibraryErrorText, KnownCodesByMeaningAndFallbacks) {
    struct Row {
        int code;
        const char* text;
    };
    const Row rows[] = {
        {AVERROR(ENOENT), "No such file or directory"},
        {AVERROR(EIO), "I/O error"},
        {AVERROR(ENOMEM), "Not enough memory"},
        {AVERROR_INVALIDDATA, "Invalid data found when processing input"},
        {AVERROR_EOF, "End of file"},
        {AVERROR(EDOM), "Number syntax expected in filename"},
        {AVERROR_DEMUXER_NOT_FOUND, "Unknown format"},
        {AVERROR_PROTOCOL_NOT_FOUND, "Unsupported network protocol"},
        {AVERROR_PATCHWELCOME, "Not yet implemented in FFmpeg"},
        // Codes the table does not name keep the library's words, or fall back to the number.
        {AVERROR(EACCES), "Permission denied"},
        {-987654, "Error number -987654 occurred"},
    };
    // The code is streamed with each check so a failing row shows which code it was.
    for (const Row& r : rows)
        EXPECT_EQ(LibraryErrorCodeText(r.code), r.text) << r.code;
    EXPECT_EQ(LibraryErrorText("a.DAT", AVERROR(ENOENT)), "a.DAT: No such file or directory");
}
