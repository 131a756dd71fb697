#pragma once

#include <string>

// The program found as `systemctl` on PATH, or "" when there is none.
std::string FindSystemctl();

// Asks logind to power the machine off by starting `systemctl poweroff` (found on PATH), without
// waiting for it. False when no systemctl is found or it cannot be started. Nothing is shown
// either way. Only the GUI program calls this; every test uses a recording fake.
bool SystemPowerOff();
