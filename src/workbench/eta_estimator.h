#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

// The time a run still needs, as a range. The measure is the run's throughput: media seconds
// converted per wall second, all rows together (two rows at once convert about twice as much),
// with paused time left out. The remaining media is what the running rows have left plus the
// length of every waiting row. The range spans the throughput of the whole run so far and of the
// last stretch, so a slowing or speeding run widens it rather than making it lie.
class TEtaEstimator {
public:
    using Clock = std::chrono::steady_clock;

    struct TRange {
        int64_t LowSeconds = 0;
        int64_t HighSeconds = 0;
    };

    // No estimate is given in a run's first seconds: the throughput is not known yet.
    static constexpr std::chrono::seconds kWarmUp{5};
    // The last stretch whose throughput bounds the range.
    static constexpr std::chrono::seconds kRecent{15};

    void Start(Clock::time_point now);
    void Pause(Clock::time_point now);
    void Resume(Clock::time_point now);
    // Row `row` has converted `currentUs` of its `totalUs`.
    void Progress(int row, int64_t currentUs, int64_t totalUs, Clock::time_point now);
    // Row `row` ended: nothing of it remains.
    void RowEnded(int row, Clock::time_point now);
    // The media still to convert of the rows that have not started yet.
    void SetWaitingUs(int64_t waitingUs) { waitingUs_ = waitingUs < 0 ? 0 : waitingUs; }
    void Stop() { running_ = false; }

    bool Running() const { return running_; }
    // True once row `row` reported progress or ended in this run.
    bool Seen(int row) const { return rows_.count(row) != 0; }
    std::optional<TRange> Estimate(Clock::time_point now) const;

    // "剩余时间约 3分10秒 – 3分40秒".
    static std::string Text(const TRange& range);
    // "40秒", "3分10秒", "1小时5分".
    static std::string DurationText(int64_t seconds);

private:
    struct TRowProgress {
        int64_t Current = 0;
        int64_t Total = -1;
        bool Ended = false;
    };
    // Active (unpaused) wall time since the start.
    double ActiveSeconds(Clock::time_point now) const;
    int64_t ConvertedUs() const;
    int64_t RemainingUs() const;

    bool running_ = false;
    bool paused_ = false;
    Clock::time_point start_{};
    Clock::time_point pausedAt_{};
    double pausedSeconds_ = 0;
    int64_t waitingUs_ = 0;
    std::map<int, TRowProgress> rows_;
    // A sample of (active seconds, converted µs) at the start of the current recent stretch, and
    // the one before it, so the recent throughput always spans at least one stretch.
    mutable double markSeconds_ = 0;
    mutable int64_t markConvertedUs_ = 0;
    mutable double prevMarkSeconds_ = 0;
    mutable int64_t prevMarkConvertedUs_ = 0;
};
