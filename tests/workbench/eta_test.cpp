// The run's remaining time from scripted progress: one row, two rows at once with one waiting,
// and a pause that must not count.

#include "eta_estimator.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using Clock = TEtaEstimator::Clock;
using std::chrono::milliseconds;

struct TStep {
    enum { Progress, Pause, Resume, End, Waiting } Kind;
    int AtMs = 0;
    int Row = 0;
    int64_t CurrentS = 0;
    int64_t TotalS = 0;
};

struct TCase {
    const char* Name;
    std::vector<TStep> Steps;
    int AskAtMs;
    std::optional<std::pair<int64_t, int64_t>> Expected; // low, high seconds
};

TEST(EtaTest, ScriptedRuns) {
    const std::vector<TCase> cases = {
        {"nothing before the first seconds",
         {{TStep::Progress, 3000, 0, 6, 60}},
         4000,
         std::nullopt},
        // 20 s of 60 converted in 10 s: 2x realtime, 40 s left: 20 s, a tenth either way.
        {"one row", {{TStep::Progress, 10000, 0, 20, 60}}, 10000, std::pair{18, 22}},
        // Two rows at once, 10 s each in 10 s, 30 s long each, one of 30 s waiting: 70 s left
        // at 2x: 35 s.
        {"two rows at once and one waiting",
         {{TStep::Waiting, 0, 0, 30, 0},
          {TStep::Progress, 10000, 0, 10, 30},
          {TStep::Progress, 10000, 1, 10, 30}},
         10000,
         std::pair{31, 39}},
        // 10 s paused in the middle: 20 s converted in 10 active seconds, as in "one row".
        {"a pause does not count",
         {{TStep::Progress, 5000, 0, 10, 60},
          {TStep::Pause, 5000},
          {TStep::Resume, 15000},
          {TStep::Progress, 20000, 0, 20, 60}},
         20000,
         std::pair{18, 22}},
        // While paused the clock stands still: asked 100 s into a pause, the same answer.
        {"asked during a pause",
         {{TStep::Progress, 10000, 0, 20, 60}, {TStep::Pause, 10000}},
         110000,
         std::pair{18, 22}},
        // A row that ended leaves nothing of itself; the other still has 20 s at 2x.
        {"an ended row",
         {{TStep::Progress, 10000, 0, 10, 30},
          {TStep::Progress, 10000, 1, 10, 30},
          {TStep::End, 10000, 0}},
         10000,
         std::pair{9, 11}},
    };
    for (const TCase& c : cases) {
        TEtaEstimator eta;
        const Clock::time_point t0 = Clock::now();
        eta.Start(t0);
        for (const TStep& s : c.Steps) {
            const Clock::time_point at = t0 + milliseconds(s.AtMs);
            switch (s.Kind) {
            case TStep::Progress:
                eta.Progress(s.Row, s.CurrentS * 1000000, s.TotalS * 1000000, at);
                break;
            case TStep::Pause:
                eta.Pause(at);
                break;
            case TStep::Resume:
                eta.Resume(at);
                break;
            case TStep::End:
                eta.RowEnded(s.Row, at);
                break;
            case TStep::Waiting:
                eta.SetWaitingUs(s.CurrentS * 1000000);
                break;
            }
        }
        const auto got = eta.Estimate(t0 + milliseconds(c.AskAtMs));
        ASSERT_EQ(got.has_value(), c.Expected.has_value()) << c.Name;
        if (got) {
            EXPECT_EQ(got->LowSeconds, c.Expected->first) << c.Name;
            EXPECT_EQ(got->HighSeconds, c.Expected->second) << c.Name;
        }
    }
}

TEST(EtaTest, Texts) {
    EXPECT_EQ(TEtaEstimator::Text({190, 220}), "剩余时间约 3分10秒 – 3分40秒");
    EXPECT_EQ(TEtaEstimator::DurationText(40), "40秒");
    EXPECT_EQ(TEtaEstimator::DurationText(3900), "1小时5分");
}

} // namespace
