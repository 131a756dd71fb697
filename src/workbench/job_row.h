#pragma once

#include <cstdint>
#include <string>

// The five words a row's status column can show.
namespace status_words {
inline constexpr const char* kReady = "准备";
inline constexpr const char* kConverting = "转换中...";
inline constexpr const char* kPaused = "暂停";
inline constexpr const char* kDone = "完成";
inline constexpr const char* kStopped = "停止";
} // namespace status_words

// Suffix of the "当前时间" column during a conversion (three spaces, then "(秒)").
inline constexpr const char* kSecondsSuffix = "   (秒)";

// One row of the job list: the caption and its six columns.
struct TJobRow {
    std::string Caption;     // "序号": "1", "2", ...
    std::string SourceFile;  // "视频源文件"
    std::string SourceExt;   // "源格式": "DAT"
    std::string TargetExt;   // "目标格式": "AVI"
    std::string CurrentTime; // "当前时间": "0", then "61   (秒)"
    int Progress = -1;       // "转换进度": -1 while empty, else 0-100
    std::string Status;      // "状态": one of status_words
    int64_t DurationUs = 0;  // the source's length as probed when it was added (0: unknown)

    bool operator==(const TJobRow&) const = default;
};

// Captions of the seven columns, in order.
inline constexpr const char* kJobListColumns[7] = {"序号",     "视频源文件", "源格式", "目标格式",
                                                   "当前时间", "转换进度",   "状态"};
