/*
 * Formats printf-style text into std::string. It tries a stack buffer first and uses a heap buffer
 * only for long results. It also formats fixed-point numbers independently of the locale.
 */
#include "str_format.h"

#include <clocale>
#include <cstdio>
#include <locale.h>
#include <vector>

std::string StrFormatV(const char* format, va_list args) {
    char small[512];
    va_list copy;
    // The first pass uses a copy so that `args` is still unread for the second pass when the text
    // does not fit.
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return std::string();
    // vsnprintf returns the full length it needed. For example, a 600-character result does not
    // fit in 512, so a 601-byte buffer is made and the text is formatted again.
    if (static_cast<size_t>(n) < sizeof small)
        return std::string(small, static_cast<size_t>(n));
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, args);
    return std::string(big.data(), static_cast<size_t>(n));
}

std::string StrFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string s = StrFormatV(format, args);
    va_end(args);
    return s;
}

std::string FormatFixed(double value, int decimals) {
    // Number texts are part of file formats and messages: always the C locale's decimal point.
    static locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    const locale_t previous = uselocale(cLocale);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    uselocale(previous);
    return buf;
}
