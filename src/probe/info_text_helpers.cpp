/*
 * Formats the numbers, dates and tags of the information text. Sizes, durations and rates become
 * fixed-point strings, and time stamps become calendar text shifted by the standard zone offset.
 * AppendMetadataLines lists a tag set under a "Metadata:" header, with ID3 frame keys shown by
 * MetadataDisplayKey.
 */
#include "info_text_helpers.h"

#include "str_format.h"

extern "C" {
#include <libavutil/avutil.h>
}

#include <cmath>
#include <cstring>
#include <ctime>
#include <utility>

std::string FileSizeText(int64_t sizeBytes) {
    constexpr int64_t kKB = int64_t(1) << 10;
    constexpr int64_t kMB = int64_t(1) << 20;
    constexpr int64_t kGB = int64_t(1) << 30;
    const double size = static_cast<double>(sizeBytes);
    // Tests are strictly greater: exactly 1024 bytes reads "1024 Byte", 1536 reads "1.50 KB".
    if (sizeBytes > kGB)
        return FormatFixed(size / kGB, 2) + " GB";
    if (sizeBytes > kMB)
        return FormatFixed(size / kMB, 2) + " MB";
    if (sizeBytes > kKB)
        return FormatFixed(size / kKB, 2) + " KB";
    return StrFormat("%lld Byte", static_cast<long long>(sizeBytes));
}

std::string DurationText(int64_t durationUs) {
    if (durationUs == AV_NOPTS_VALUE)
        return "N/A";
    // The sign goes in front once instead of into every field ("-00:00:01.500").
    if (durationUs < 0)
        return "-" + DurationText(-durationUs);
    const int64_t totalSeconds = durationUs / 1000000;
    const long long hours = totalSeconds / 3600;
    const long long minutes = (totalSeconds / 60) % 60;
    const long long seconds = totalSeconds % 60;
    // Fractions are truncated to whole milliseconds: 3723500000 us gives "01:02:03.500".
    const long long milliseconds = (durationUs % 1000000) * 1000 / 1000000;
    return StrFormat("%.2lld:%.2lld:%.2lld.%.3lld", hours, minutes, seconds, milliseconds);
}

std::string RateText(double rate, const std::string& unit) {
    // Rounded hundredths pick the form: 29.97 gives 2997, "29.97"; 25 gives 2500, "25"; 90000
    // gives 9000000, "90k".
    const long long hundredths = std::llround(rate * 100);
    if (hundredths % 100 != 0)
        return ", " + FormatFixed(rate, 2) + " " + unit;
    if (hundredths % 100000 != 0)
        return ", " + FormatFixed(rate, 0) + " " + unit;
    return ", " + FormatFixed(rate / 1000, 0) + "k " + unit;
}

std::string TimeStampText(int64_t secondsSinceEpoch) {
    // `timezone` is the standard offset (seconds west of UTC); daylight saving is deliberately
    // not applied, so a stamp shows the same text in summer and in winter.
    tzset();
    const std::time_t local = static_cast<std::time_t>(secondsSinceEpoch - timezone);
    std::tm parts{};
    // On a failed conversion the caller gets an empty string.
    if (!gmtime_r(&local, &parts))
        return {};
    return StrFormat("%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                     parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
}

std::string MetadataDisplayKey(const std::string& key) {
    static const std::pair<const char*, const char*> kDisplayKeys[] = {
        {"TALB", "album"},     {"TAL", "album"},      {"TCOM", "composer"},  {"TCON", "genre"},
        {"TCO", "genre"},      {"TCOP", "copyright"}, {"TDRL", "date"},      {"TENC", "encoder"},
        {"TEN", "encoder"},    {"TIT2", "title"},     {"TT2", "title"},      {"TLAN", "language"},
        {"TPE1", "artist"},    {"TP1", "artist"},     {"TPOS", "disc"},      {"TPUB", "publisher"},
        {"TRCK", "track"},     {"TRK", "track"},      {"TSOA", "albumsort"}, {"TSOP", "authorsort"},
        {"TSOT", "titlesort"}, {"TYER", "year"},
    };
    for (const auto& [id3, shown] : kDisplayKeys)
        if (key == id3)
            return shown;
    return key;
}

void AppendMetadataLines(std::vector<std::string>& lines, const AVDictionary* tags,
                         const std::string& indent) {
    if (!tags || av_dict_count(tags) == 0)
        return;
    if (av_dict_count(tags) == 1 && av_dict_get(tags, "language", nullptr, 0))
        return;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, so the loop walks the whole set
    // in order; language is still skipped among other tags.
    lines.push_back(indent + "Metadata:");
    const AVDictionaryEntry* tag = nullptr;
    while ((tag = av_dict_get(tags, "", tag, AV_DICT_IGNORE_SUFFIX))) {
        if (std::strcmp(tag->key, "language") == 0)
            continue;
        // Each key is padded to 16 columns after the indent plus two spaces.
        lines.push_back(StrFormat("%s  %-16s: %s", indent.c_str(),
                                  MetadataDisplayKey(tag->key).c_str(), tag->value));
    }
}
