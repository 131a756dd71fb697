#pragma once

#include <stdexcept>
#include <string>

// Errors inside a running job and bad option values. The message is the user-facing text.
class FFmpegException : public std::runtime_error {
public:
    explicit FFmpegException(const std::string& message) : std::runtime_error(message) {}
};
