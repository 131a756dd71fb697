/*
 * Converts option value text into integers, floats, durations, dates and line lists, raising
 * FFmpegException with the offending value on failure. The integer and float readers share one
 * rule: leading blanks and one '+' are skipped, and the number must run to the end of the string.
 */
#include "option_values.h"

#include "ffmpeg_exception.h"
#include "str_format.h"

extern "C" {
#include <libavutil/parseutils.h>
}

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace options {

namespace {

// Only spaces and tabs count here, so a leading newline makes a number invalid, while Trim drops
// every isspace character.
size_t SkipBlanks(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    return i;
}

template <typename T>
T ParseInteger(const std::string& value) {
    size_t i = SkipBlanks(value);
    if (i < value.size() && value[i] == '+')
        ++i;
    T result{};
    const char* first = value.data() + i;
    const char* last = value.data() + value.size();
    // A '+' followed by a '-' is not a number; from_chars takes the sign itself otherwise.
    const bool signAfterPlus = i > 0 && value[i - 1] == '+' && i < value.size() && value[i] == '-';
    // from_chars reports values out of range, so "99999999999" for an int throws instead of
    // wrapping; trailing blanks leave ptr short of last and also throw.
    auto [ptr, ec] = std::from_chars(first, last, result);
    if (signAfterPlus || first == last || ec != std::errc() || ptr != last)
        throw FFmpegException("'" + value + "' is not a valid integer value");
    return result;
}

} // namespace

int ParseInt(const std::string& value) {
    return ParseInteger<int>(value);
}

int64_t ParseInt64(const std::string& value) {
    return ParseInteger<int64_t>(value);
}

double ParseFloat(const std::string& value) {
    size_t i = SkipBlanks(value);
    if (i < value.size() && value[i] == '+')
        ++i;
    double result = 0;
    const char* first = value.data() + i;
    const char* last = value.data() + value.size();
    auto [ptr, ec] = std::from_chars(first, last, result, std::chars_format::general);
    // from_chars accepts "inf" and "nan", but the isfinite test makes them throw like any other
    // bad value.
    if (first == last || ec != std::errc() || ptr != last || !std::isfinite(result))
        throw FFmpegException("'" + value + "' is not a valid floating point value");
    return result;
}

bool ParseBool(const std::string& value) {
    return value != "0";
}

int64_t ParseDurationUs(const std::string& optionName, const std::string& value) {
    int64_t us = 0;
    // av_parse_time returns a negative code on failure; the third argument 1 reads a duration, and
    // 0 in ParseDateUs reads a date.
    if (av_parse_time(&us, value.c_str(), 1) < 0)
        throw FFmpegException(StrFormat("Invalid %s specification for %s: %s", "duration",
                                        optionName.c_str(), value.c_str()));
    return us;
}

int64_t ParseDateUs(const std::string& optionName, const std::string& value) {
    int64_t us = 0;
    if (av_parse_time(&us, value.c_str(), 0) < 0)
        throw FFmpegException(StrFormat("Invalid %s specification for %s: %s", "date",
                                        optionName.c_str(), value.c_str()));
    return us;
}

long ParseLongAuto(const std::string& text, size_t start, size_t& end) {
    if (start >= text.size()) {
        end = text.size();
        return 0;
    }
    const char* begin = text.c_str() + start;
    char* stop = nullptr;
    // Base 0 lets strtol pick the base from the prefix: in "12,0x10" from start 3 it returns 16
    // and end becomes 7; with no digits stop equals begin, so end stays at start.
    const long result = std::strtol(begin, &stop, 0);
    end = start + static_cast<size_t>(stop - begin);
    return result;
}

std::string Trim(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1])))
        --e;
    return text.substr(b, e - b);
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string current;
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '\r' || ch == '\n') {
            lines.push_back(current);
            current.clear();
            if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            current += ch;
        }
    }
    // The last piece is always pushed, so "a\r\nb\n" gives "a", "b" and "", and an empty text
    // gives one empty line.
    lines.push_back(current);
    return lines;
}

std::string Lower(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace options
