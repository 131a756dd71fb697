/*
 * Holds the installed opener in an atomic pointer. When none is installed, it falls back to a
 * function-local recording opener that stores each request under its mutex.
 */
#include "desktop_opener.h"

#include <atomic>

namespace {
std::atomic<IDesktopOpener*> gOpener{nullptr};
}

bool TRecordingDesktopOpener::Open(const std::string& target) {
    std::lock_guard lk(mutex_);
    opened_.push_back(target);
    return true;
}

std::vector<std::string> TRecordingDesktopOpener::Opened() const {
    std::lock_guard lk(mutex_);
    return opened_;
}

void TRecordingDesktopOpener::Clear() {
    std::lock_guard lk(mutex_);
    opened_.clear();
}

TRecordingDesktopOpener& RecordingDesktopOpener() {
    static TRecordingDesktopOpener recorder;
    return recorder;
}

IDesktopOpener& DesktopOpener() {
    // Loading the pointer once means a concurrent SetDesktopOpener cannot change the target
    // between the null test and the dereference.
    IDesktopOpener* installed = gOpener.load();
    return installed != nullptr ? *installed : RecordingDesktopOpener();
}

void SetDesktopOpener(IDesktopOpener* opener) {
    gOpener.store(opener);
}
