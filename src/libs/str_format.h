#pragma once

#include <cstdarg>
#include <string>

// printf-style formatting into a std::string, without any fixed-size buffer.
std::string StrFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string StrFormatV(const char* format, va_list args);

// Formats a double with "%.*f" in the C locale, whatever the process locale says.
std::string FormatFixed(double value, int decimals);
