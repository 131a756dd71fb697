#pragma once

#include "desktop_opener.h"

// Opens with the desktop's default handler through QDesktopServices (xdg-open on a plain
// desktop). An absolute path becomes a file URL; anything else is taken as a URL.
class TQtDesktopOpener : public IDesktopOpener {
public:
    bool Open(const std::string& target) override;
};
