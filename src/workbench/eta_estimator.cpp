/*
 * Keeps each row's converted and total media time and the run's active wall time, and turns them
 * into a low and a high remaining time. Start resets everything. Progress and RowEnded update a
 * row and then call Estimate, whose mutable marks move the recent stretch forward even when the
 * result is thrown away. Pause and Resume take paused wall time out of the measure. Every update
 * does nothing before Start or after Stop.
 */
#include "eta_estimator.h"

#include <algorithm>
#include <cmath>

void TEtaEstimator::Start(Clock::time_point now) {
    *this = TEtaEstimator{};
    running_ = true;
    start_ = now;
}

void TEtaEstimator::Pause(Clock::time_point now) {
    if (!running_ || paused_)
        return;
    paused_ = true;
    pausedAt_ = now;
}

void TEtaEstimator::Resume(Clock::time_point now) {
    if (!running_ || !paused_)
        return;
    paused_ = false;
    // Paused time adds up across several pauses.
    pausedSeconds_ += std::chrono::duration<double>(now - pausedAt_).count();
}

void TEtaEstimator::Progress(int row, int64_t currentUs, int64_t totalUs, Clock::time_point now) {
    if (!running_)
        return;
    TRowProgress& p = rows_[row];
    // Current never goes back, so a smaller late report is ignored; a total of zero or less keeps
    // the total known before.
    p.Current = std::max(p.Current, currentUs);
    if (totalUs > 0)
        p.Total = totalUs;
    (void)Estimate(now); // advances the recent stretch
}

void TEtaEstimator::RowEnded(int row, Clock::time_point now) {
    if (!running_)
        return;
    TRowProgress& p = rows_[row];
    // A row that ended counts what it converted; the rest of it will never be converted.
    p.Ended = true;
    (void)Estimate(now);
}

double TEtaEstimator::ActiveSeconds(Clock::time_point now) const {
    // While paused, the clock stops at the pause, so the estimate holds still.
    const Clock::time_point until = paused_ ? pausedAt_ : now;
    return std::max(0.0, std::chrono::duration<double>(until - start_).count() - pausedSeconds_);
}

int64_t TEtaEstimator::ConvertedUs() const {
    int64_t sum = 0;
    for (const auto& [row, p] : rows_)
        sum += p.Current;
    return sum;
}

int64_t TEtaEstimator::RemainingUs() const {
    int64_t sum = waitingUs_;
    for (const auto& [row, p] : rows_)
        if (!p.Ended && p.Total > p.Current)
            sum += p.Total - p.Current;
    return sum;
}

std::optional<TEtaEstimator::TRange> TEtaEstimator::Estimate(Clock::time_point now) const {
    if (!running_)
        return std::nullopt;
    const double active = ActiveSeconds(now);
    const int64_t converted = ConvertedUs();
    // The marks move at most once per call, after 15 active seconds. Trace: at 16 s the mark
    // becomes 16 and the previous mark stays 0, so recent equals whole; at 31 s the previous mark
    // becomes 16 and recent spans 16 s to now.
    if (active - markSeconds_ >= static_cast<double>(kRecent.count())) {
        prevMarkSeconds_ = markSeconds_;
        prevMarkConvertedUs_ = markConvertedUs_;
        markSeconds_ = active;
        markConvertedUs_ = converted;
    }
    if (active < static_cast<double>(kWarmUp.count()) || converted <= 0)
        return std::nullopt;
    const double whole = static_cast<double>(converted) / active;
    double recent = whole;
    // With no previous mark yet, or a gap of one second or less, the recent throughput stays equal
    // to the whole-run throughput.
    if (active - prevMarkSeconds_ > 1.0 && prevMarkSeconds_ > 0)
        recent =
            static_cast<double>(converted - prevMarkConvertedUs_) / (active - prevMarkSeconds_);
    if (recent <= 0)
        recent = whole;
    const double fast = std::max(whole, recent);
    const double slow = std::min(whole, recent);
    const double remaining = static_cast<double>(RemainingUs());
    // A tenth either way for what no measure sees: the last row converting alone, a harder
    // stretch of picture.
    TRange range;
    // Example: 600 s of media left, whole 2 media s per s and recent 1.5: low is floor(300 × 0.9)
    // = 270 s, high is ceil(400 × 1.1) = 440 s.
    range.LowSeconds = static_cast<int64_t>(std::floor(remaining / fast * 0.9));
    range.HighSeconds = static_cast<int64_t>(std::ceil(remaining / slow * 1.1));
    return range;
}

std::string TEtaEstimator::DurationText(int64_t seconds) {
    if (seconds < 0)
        seconds = 0;
    // From an hour on the seconds are dropped: 3725 s gives "1小时2分".
    if (seconds < 60)
        return std::to_string(seconds) + "秒";
    if (seconds < 3600)
        return std::to_string(seconds / 60) + "分" + std::to_string(seconds % 60) + "秒";
    return std::to_string(seconds / 3600) + "小时" + std::to_string(seconds % 3600 / 60) + "分";
}

std::string TEtaEstimator::Text(const TRange& range) {
    return "剩余时间约 " + DurationText(range.LowSeconds) + " – " + DurationText(range.HighSeconds);
}
