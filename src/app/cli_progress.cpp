#include "cli_progress.h"

#include <unistd.h>

bool StandardOutputIsTerminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

std::string ProgressLine(const std::string& label, int percent, double convertedSec,
                         double wallSec) {
    const long total = convertedSec > 0 ? static_cast<long>(convertedSec) : 0;
    char text[96];
    const int shown = percent < 0 ? -1 : percent > 100 ? 100 : percent;
    char percentText[8];
    if (shown < 0)
        std::snprintf(percentText, sizeof percentText, "--%%");
    else
        std::snprintf(percentText, sizeof percentText, "%d%%", shown);
    if (wallSec >= 0.1)
        std::snprintf(text, sizeof text, "  %4s  %02ld:%02ld:%02ld  %.1fx", percentText,
                      total / 3600, total / 60 % 60, total % 60, convertedSec / wallSec);
    else
        std::snprintf(text, sizeof text, "  %4s  %02ld:%02ld:%02ld", percentText, total / 3600,
                      total / 60 % 60, total % 60);
    return label + text;
}

void TLiveProgress::Update(int key, const std::string& label, int percent, double convertedSec) {
    auto [it, inserted] = live_.try_emplace(key);
    if (inserted)
        it->second.Started = Clock::now();
    it->second.Label = label;
    it->second.Percent = percent;
    it->second.ConvertedSec = convertedSec;
    Redraw(inserted);
}

void TLiveProgress::Finish(int key, const std::string& line) {
    live_.erase(key);
    finished_.push_back(line);
    Redraw(true);
}

void TLiveProgress::Redraw(bool force) {
    const Clock::time_point now = Clock::now();
    if (!force && now - lastDraw_ < std::chrono::milliseconds(200))
        return;
    lastDraw_ = now;
    // Back to the first live line, and everything below it erased.
    if (drawn_ > 0)
        std::fprintf(out_, "\r\x1b[%dA\x1b[J", drawn_);
    for (const std::string& line : finished_)
        std::fprintf(out_, "%s\n", line.c_str());
    finished_.clear();
    drawn_ = 0;
    for (const auto& [key, live] : live_) {
        const double wall = std::chrono::duration<double>(now - live.Started).count();
        std::fprintf(out_, "%s\n",
                     ProgressLine(live.Label, live.Percent, live.ConvertedSec, wall).c_str());
        ++drawn_;
    }
    std::fflush(out_);
}
