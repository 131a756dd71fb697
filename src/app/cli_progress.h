#pragma once

// Live progress on a terminal: one line per running file (percent, time converted, speed as a
// multiple of real time), redrawn in place; a file's last line stays when it ends. Piped output
// never sees this: the verbs keep their plain lines there.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// True when standard output is a terminal.
bool StandardOutputIsTerminal();

// "NAME  42%  00:01:03  2.1x": `percent` below 0 is shown as "--%" (length unknown); the
// speed is `measuredSec` converted in `wallSec`, shown from a fifth of a second on.
std::string ProgressLine(const std::string& label, int percent, double convertedSec,
                         double measuredSec, double wallSec);

// Lines may come from any thread: the log's lines go above the live block through Above(), so
// that a line written to the same terminal does not tear the block apart.
class TLiveProgress {
public:
    explicit TLiveProgress(std::FILE* out);
    ~TLiveProgress();
    TLiveProgress(const TLiveProgress&) = delete;
    TLiveProgress& operator=(const TLiveProgress&) = delete;

    // File `key` has converted `convertedSec` (`percent` of it, or -1).
    void Update(int key, const std::string& label, int percent, double convertedSec);
    // File `key` ended: `line` stays above the live lines.
    void Finish(int key, const std::string& line);
    // A line of another stream (the log on standard error) printed above the live lines.
    void Above(std::FILE* stream, const std::string& line);

    // The live progress of this process while one exists (for the log), else null.
    static TLiveProgress* Current();

private:
    using Clock = std::chrono::steady_clock;
    struct TLive {
        std::string Label;
        int Percent = -1;
        double ConvertedSec = 0;
        double FirstSec = 0; // converted at the first report: speed counts from there
        Clock::time_point Started;
    };
    void Redraw(bool force);
    void Erase();

    std::mutex mutex_;
    std::FILE* out_;
    std::map<int, TLive> live_;
    std::vector<std::string> finished_;
    int drawn_ = 0;
    Clock::time_point lastDraw_{};
};
