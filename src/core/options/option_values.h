#pragma once

// The value kinds of the option table. Every parser raises FFmpegException with the text the
// user sees; numbers are read in the C locale whatever the process locale says.

#include <cstdint>
#include <string>
#include <vector>

namespace options {

// Decimal integer, leading blanks allowed: "'%s' is not a valid integer value".
int ParseInt(const std::string& value);
int64_t ParseInt64(const std::string& value);
// Decimal number: "'%s' is not a valid floating point value".
double ParseFloat(const std::string& value);
// On for any value other than "0" (an empty value is on).
bool ParseBool(const std::string& value);
// A duration ("90", "1:30", "00:01:30.5") or a date ("now", "2010-01-01 12:00:00") in
// microseconds; a failure raises "Invalid %s specification for %s: %s" with "duration" or
// "date", the option name and the value.
int64_t ParseDurationUs(const std::string& optionName, const std::string& value);
int64_t ParseDateUs(const std::string& optionName, const std::string& value);
// strtol with automatic base (0x.. hexadecimal, 0.. octal); `end` is the index after the number.
long ParseLongAuto(const std::string& text, size_t start, size_t& end);

std::string Trim(const std::string& text);
// Lines of a text; "\r\n", a lone "\n" and a lone "\r" all end a line.
std::vector<std::string> SplitLines(const std::string& text);
std::string Lower(const std::string& text);

} // namespace options
