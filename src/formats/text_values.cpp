/*
 * Locale-free text conversions for the option window. The integer and fixed-point parsers read
 * ASCII digits by hand, and two functions build the error texts for values that fail to convert.
 * The rest trims spaces and builds an output file path from a source path, a new extension and a
 * folder, treating only "/" as a separator.
 */
#include "text_values.h"

#include "str_format.h"

#include <algorithm>
#include <limits>

namespace {

// A plain ASCII range test, so no other digit characters are ever accepted.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::optional<int> ParseInteger(std::string_view text) {
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    // An empty text or a lone sign fails.
    if (pos == text.size()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (; pos < text.size(); ++pos) {
        if (!IsDigit(text[pos])) {
            return std::nullopt;
        }
        value = value * 10 + (text[pos] - '0');
        // The magnitude may reach INT_MAX + 1 so that "-2147483648" parses. Testing after each
        // digit keeps the 64-bit accumulator from overflowing on long inputs.
        if (value > static_cast<std::int64_t>(std::numeric_limits<int>::max()) + 1) {
            return std::nullopt;
        }
    }
    if (negative) {
        value = -value;
    }
    // Catches "+2147483648" and "2147483648", which pass the loop bound but do not fit after the
    // sign is applied.
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

std::optional<std::int64_t> ParseThousandths(std::string_view text) {
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    // Holding `whole` below kLimit / 1000 keeps whole * 1000 + fraction + 1 far from the 64-bit
    // limit.
    constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 10 - 10;
    std::int64_t whole = 0;
    int digits = 0;
    // `digits` counts digits before and after the point, so "5." and ".5" parse but "", "-" and
    // "." fail at the check below.
    for (; pos < text.size() && IsDigit(text[pos]); ++pos, ++digits) {
        whole = whole * 10 + (text[pos] - '0');
        if (whole > kLimit / 1000) {
            return std::nullopt;
        }
    }
    std::int64_t fraction = 0;
    int fractionDigits = 0;
    bool roundUp = false;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        for (; pos < text.size() && IsDigit(text[pos]); ++pos, ++digits) {
            // Only three fraction digits are kept, and the fourth decides the rounding. Later
            // digits must still be digits but are otherwise ignored: "1.2345" gives 1000 + 234 + 1
            // = 1235.
            if (fractionDigits < 3) {
                fraction = fraction * 10 + (text[pos] - '0');
                ++fractionDigits;
            } else if (fractionDigits == 3) {
                roundUp = text[pos] >= '5';
                ++fractionDigits;
            }
        }
    }
    if (digits == 0 || pos != text.size()) {
        return std::nullopt;
    }
    // Pads a short fraction to thousandths: "12.2" has fraction 2 with one digit, and two
    // multiplications make it 200, giving 12200.
    for (int i = std::min(fractionDigits, 3); i < 3; ++i) {
        fraction *= 10;
    }
    std::int64_t value = whole * 1000 + fraction + (roundUp ? 1 : 0);
    // The sign is applied after rounding, so rounding acts on the magnitude: "-1.2345" gives
    // -1235.
    return negative ? -value : value;
}

std::string NotValidIntegerText(std::string_view text) {
    // Passing the size with "%.*s" prints exactly the view, which need not end in a NUL.
    return StrFormat("'%.*s' is not a valid integer value", static_cast<int>(text.size()),
                     text.data());
}

std::string NotValidFloatText(std::string_view text) {
    return StrFormat("'%.*s' is not a valid floating point value", static_cast<int>(text.size()),
                     text.data());
}

std::string_view TrimSpaces(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

std::string NamePart(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    // A path without "/" is returned whole.
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ChangeNameExt(std::string_view name, std::string_view ext) {
    // Only the last dot counts: "a.b.avi" keeps "a.b", and a name whose only dot is its first
    // character keeps nothing before `ext`.
    const std::size_t dot = name.rfind('.');
    std::string result(dot == std::string_view::npos ? name : name.substr(0, dot));
    result += ext;
    return result;
}

std::string JoinFolder(std::string_view folder, std::string_view name) {
    std::string result(folder);
    // "out" and "out/" both give "out/a.mp4" for the name "a.mp4".
    if (!result.empty() && result.back() != '/') {
        result += '/';
    }
    result += name;
    return result;
}

std::string OutputFileFor(std::string_view outputDir, std::string_view sourceFile,
                          std::string_view ext) {
    // For "/out", "/in/clip.avi" and ".mp4": NamePart gives "clip.avi", ChangeNameExt gives
    // "clip.mp4", and the result is "/out/clip.mp4".
    return JoinFolder(outputDir, ChangeNameExt(NamePart(sourceFile), ext));
}
