#include "engine_records.h"

#include "str_format.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr double kUnixEpochDays = 25569.0; // 1970-01-01 as a date-time value
constexpr double kSecondsPerDay = 86400.0;

// Offset of local time east of UTC, in seconds, at the moment `t`.
long LocalUtcOffsetSec(std::time_t t) {
    std::tm local{};
    if (!localtime_r(&t, &local))
        return 0;
    return local.tm_gmtoff;
}

} // namespace

int64_t DateTimeToUnixSeconds(double localDateTime, long utcOffsetSec) {
    const double days = localDateTime - kUnixEpochDays - utcOffsetSec / kSecondsPerDay;
    return static_cast<int64_t>(std::llround(days * kSecondsPerDay));
}

int64_t StreamTimestampSeconds(double timestamp, std::time_t now) {
    if (timestamp == 0)
        return static_cast<int64_t>(now);
    // The zone's offset is looked up at the moment the value names (read as if it were UTC; the
    // difference matters only within hours of a daylight-saving switch).
    const auto asUtc =
        static_cast<std::time_t>(std::llround((timestamp - kUnixEpochDays) * kSecondsPerDay));
    return DateTimeToUnixSeconds(timestamp, LocalUtcOffsetSec(asUtc));
}

std::string DurationOptionText(int64_t durationUs) {
    const bool negative = durationUs < 0;
    // Magnitude as unsigned so that the smallest value does not overflow.
    const uint64_t magnitude = negative ? uint64_t(0) - static_cast<uint64_t>(durationUs)
                                        : static_cast<uint64_t>(durationUs);
    return StrFormat("%s%llu.%06llu", negative ? "-" : "",
                     static_cast<unsigned long long>(magnitude / 1000000),
                     static_cast<unsigned long long>(magnitude % 1000000));
}
