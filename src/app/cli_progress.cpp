/*
 * Draws live progress lines for running conversions at the bottom of a terminal and prints
 * finished lines and other messages above them. The one TLiveProgress alive is published through
 * an atomic pointer so other code can reach it through Current. Every method takes the same mutex,
 * erases the drawn live lines with cursor-up and clear codes, then reprints the pending finished
 * lines and one ProgressLine per live key. A redraw from Update is limited to one every 200 ms
 * unless a new key appears.
 */
#include "cli_progress.h"

#include <atomic>
#include <unistd.h>

namespace {

std::atomic<TLiveProgress*> current{nullptr};

} // namespace

bool StandardOutputIsTerminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

// For example, label "a.mkv", percent 42, 3725.9 s converted, 10 s measured and 4 s of wall time
// give "a.mkv   42%  01:02:05  2.5x". A negative percent shows "--%", a percent above 100 shows
// 100%, and the speed is left out before 0.2 s of wall time.
std::string ProgressLine(const std::string& label, int percent, double convertedSec,
                         double measuredSec, double wallSec) {
    const long total = convertedSec > 0 ? static_cast<long>(convertedSec) : 0;
    char text[96];
    const int shown = percent < 0 ? -1 : percent > 100 ? 100 : percent;
    char percentText[8];
    if (shown < 0)
        std::snprintf(percentText, sizeof percentText, "--%%");
    else
        std::snprintf(percentText, sizeof percentText, "%d%%", shown);
    if (wallSec >= 0.2 && measuredSec > 0)
        std::snprintf(text, sizeof text, "  %4s  %02ld:%02ld:%02ld  %.1fx", percentText,
                      total / 3600, total / 60 % 60, total % 60, measuredSec / wallSec);
    else
        std::snprintf(text, sizeof text, "  %4s  %02ld:%02ld:%02ld", percentText, total / 3600,
                      total / 60 % 60, total % 60);
    return label + text;
}

TLiveProgress::TLiveProgress(std::FILE* out) : out_(out) {
    current = this;
}

// The pointer is cleared first so Current no longer hands out an object being destroyed; the
// forced redraw leaves the last lines on screen.
TLiveProgress::~TLiveProgress() {
    current = nullptr;
    std::lock_guard lock(mutex_);
    Redraw(true);
}

TLiveProgress* TLiveProgress::Current() {
    return current.load();
}

void TLiveProgress::Update(int key, const std::string& label, int percent, double convertedSec) {
    std::lock_guard lock(mutex_);
    // The first update of a key records its start time and its converted position, so the speed
    // covers only the time since then.
    auto [it, inserted] = live_.try_emplace(key);
    if (inserted) {
        it->second.Started = Clock::now();
        it->second.FirstSec = convertedSec;
    }
    it->second.Label = label;
    it->second.Percent = percent;
    it->second.ConvertedSec = convertedSec;
    Redraw(inserted);
}

void TLiveProgress::Finish(int key, const std::string& line) {
    std::lock_guard lock(mutex_);
    live_.erase(key);
    finished_.push_back(line);
    Redraw(true);
}

// out_ is flushed before the other stream is written, so the erase codes reach the terminal ahead
// of the line.
void TLiveProgress::Above(std::FILE* stream, const std::string& line) {
    std::lock_guard lock(mutex_);
    Erase();
    std::fflush(out_);
    std::fprintf(stream, "%s\n", line.c_str());
    std::fflush(stream);
    Redraw(true);
}

// Each drawn line ends with a newline, so the cursor sits just below the live block. "\r" followed
// by cursor-up drawn_ reaches its first line, and ESC[J clears to the end of the screen.
void TLiveProgress::Erase() {
    // Back to the first live line, and everything below it erased.
    if (drawn_ > 0)
        std::fprintf(out_, "\r\x1b[%dA\x1b[J", drawn_);
    drawn_ = 0;
}

void TLiveProgress::Redraw(bool force) {
    const Clock::time_point now = Clock::now();
    if (!force && now - lastDraw_ < std::chrono::milliseconds(200))
        return;
    lastDraw_ = now;
    Erase();
    for (const std::string& line : finished_)
        std::fprintf(out_, "%s\n", line.c_str());
    finished_.clear();
    for (const auto& [key, live] : live_) {
        const double wall = std::chrono::duration<double>(now - live.Started).count();
        std::fprintf(out_, "%s\n",
                     ProgressLine(live.Label, live.Percent, live.ConvertedSec,
                                  live.ConvertedSec - live.FirstSec, wall)
                         .c_str());
        ++drawn_;
    }
    std::fflush(out_);
}
