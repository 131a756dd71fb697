/*
 * Implements the tests' log capture and the fake job's stream constructors. RecordLogLine appends
 * to the list under a mutex, and the readers take a copy under the same mutex, so a test can
 * search the log while lines still arrive. Each fake stream constructor records its kind's pending
 * settings as a string, then resets that kind's block.
 */
#include "test_support.h"

#include <mutex>

namespace {
std::mutex g_logMutex;
std::vector<TLogLine> g_log;

std::string Describe(const TStreamPending& p) {
    // A stream copy is recorded as copy, whatever codec name is pending.
    return p.streamCopy ? "copy" : p.codecName;
}
} // namespace

void RecordLogLine(TLogLevel level, const std::string& message) {
    std::lock_guard lk(g_logMutex);
    g_log.push_back({level, message});
}

void ClearLog() {
    std::lock_guard lk(g_logMutex);
    g_log.clear();
}

std::vector<TLogLine> LoggedLines() {
    std::lock_guard lk(g_logMutex);
    // Returns a copy, so callers iterate without holding the lock.
    return g_log;
}

bool Logged(const std::string& message, TLogLevel level) {
    for (const TLogLine& line : LoggedLines()) {
        if (line.message == message && line.level == level)
            return true;
    }
    return false;
}

bool LoggedContaining(const std::string& part) {
    for (const TLogLine& line : LoggedLines()) {
        if (line.message.find(part) != std::string::npos)
            return true;
    }
    return false;
}

void TFakeOptionJob::NewVideoStream() {
    std::string s = Describe(state_.video);
    // Records the size and filters at the moment of creation, e.g. mpeg4 320x240 vf=hflip.
    s += " " + std::to_string(state_.frameWidth) + "x" + std::to_string(state_.frameHeight);
    if (!state_.videoFilters.empty())
        s += " vf=" + state_.videoFilters;
    videoStreams.push_back(s);
    // Only the video block is reset; the frame size and videoFilters stay in the state for later
    // streams.
    state_.video = TStreamPending{};
}

void TFakeOptionJob::NewAudioStream() {
    audioStreams.push_back(Describe(state_.audio));
    state_.audio = TStreamPending{};
}

void TFakeOptionJob::NewSubtitleStream() {
    subtitleStreams.push_back(Describe(state_.subtitle));
    state_.subtitle = TStreamPending{};
}

// An open creates a video stream and an audio stream unless that kind is disabled, and a subtitle
// stream only when a subtitle codec is pending; the stream ids are cleared afterwards.
void TFakeOptionJob::OpenOutput() {
    ++outputCount;
    if (!state_.video.disabled)
        NewVideoStream();
    if (!state_.audio.disabled)
        NewAudioStream();
    if (!state_.subtitle.codecName.empty())
        NewSubtitleStream();
    state_.streamIds = {};
}
