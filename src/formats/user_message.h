#pragma once

#include <string>

// A message the window shows in a modal box with an information icon and an OK button. The
// models return these instead of showing them, so that a window and a command line can each
// present them their own way.
struct TUserMessage {
    std::string Text;
    std::string Caption = "提示";

    bool operator==(const TUserMessage&) const = default;
};
