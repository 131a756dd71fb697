#pragma once

// Opening a folder, a file, a web address or a "mailto:" link with the desktop's default handler.
// The Qt program installs the real opener at start-up; until then (the command line, every test)
// a recording opener stands in, so that no test ever launches a browser or a file manager.

#include <mutex>
#include <string>
#include <vector>

class IDesktopOpener {
public:
    virtual ~IDesktopOpener() = default;
    // `target` is a URL ("https://...", "mailto:...", "file:///...") or an absolute path. True
    // when the handler was started; nothing is reported to the user either way.
    virtual bool Open(const std::string& target) = 0;
};

// Remembers what it was asked to open; opens nothing.
class TRecordingDesktopOpener : public IDesktopOpener {
public:
    bool Open(const std::string& target) override;
    std::vector<std::string> Opened() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
};

// The process-wide opener: the installed one, else a process-wide recording opener.
IDesktopOpener& DesktopOpener();
// Installs `opener` (nullptr: back to the recording one). The caller keeps it alive.
void SetDesktopOpener(IDesktopOpener* opener);
// The recording opener that stands in while none is installed.
TRecordingDesktopOpener& RecordingDesktopOpener();
