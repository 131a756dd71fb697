#pragma once

// Live progress on a terminal: one line per running file (percent, time converted, speed as a
// multiple of real time), redrawn in place; a file's last line stays when it ends. Piped output
// never sees this: the verbs keep their plain lines there.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// True when standard output is a terminal.
bool StandardOutputIsTerminal();

// "NAME  42%  00:01:03  2.1x": `percent` below 0 is shown as "--%" (length unknown), a speed
// is shown once a tenth of a second has passed.
std::string ProgressLine(const std::string& label, int percent, double convertedSec,
                         double wallSec);

class TLiveProgress {
public:
    explicit TLiveProgress(std::FILE* out) : out_(out) {}
    ~TLiveProgress() { Redraw(true); }
    TLiveProgress(const TLiveProgress&) = delete;
    TLiveProgress& operator=(const TLiveProgress&) = delete;

    // File `key` has converted `convertedSec` (`percent` of it, or -1).
    void Update(int key, const std::string& label, int percent, double convertedSec);
    // File `key` ended: `line` stays above the live lines.
    void Finish(int key, const std::string& line);

private:
    using Clock = std::chrono::steady_clock;
    struct TLive {
        std::string Label;
        int Percent = -1;
        double ConvertedSec = 0;
        Clock::time_point Started;
    };
    void Redraw(bool force);

    std::FILE* out_;
    std::map<int, TLive> live_;
    std::vector<std::string> finished_;
    int drawn_ = 0;
    Clock::time_point lastDraw_{};
};
