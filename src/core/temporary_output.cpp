#include "temporary_output.h"

extern "C" {
#include <libavutil/error.h>
}

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kNameMax = 255; // bytes of one path component on Linux file systems

} // namespace

std::string TemporaryOutputName(const std::string& finalName) {
    const size_t slash = finalName.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t marker = std::char_traits<char>::length(kTemporaryOutputMarker);
    if (finalName.size() - nameStart + marker <= kNameMax)
        return finalName + kTemporaryOutputMarker;
    // A name too long for the marker keeps what fits of its start (whole UTF-8 characters) and a
    // hash of all of it, so that the temporary name is still the same every time.
    uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (const unsigned char c : finalName.substr(nameStart)) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char hex[20];
    std::snprintf(hex, sizeof hex, "~%016llx", static_cast<unsigned long long>(hash));
    size_t keep = kNameMax - marker - std::char_traits<char>::length(hex);
    while (keep > 0 && (static_cast<unsigned char>(finalName[nameStart + keep]) & 0xC0) == 0x80)
        --keep;
    return finalName.substr(0, nameStart + keep) + hex + kTemporaryOutputMarker;
}

bool IsPlainOutputFile(const std::string& libraryName) {
    if (libraryName.empty() || libraryName == "-")
        return false;
    // A protocol is a run of letters, digits and "+-." followed by ":" before any "/".
    const size_t colon = libraryName.find(':');
    const size_t slash = libraryName.find('/');
    if (colon != std::string::npos && colon > 0 && (slash == std::string::npos || colon < slash)) {
        bool protocol = true;
        for (size_t i = 0; i < colon; ++i) {
            const unsigned char c = static_cast<unsigned char>(libraryName[i]);
            protocol = protocol && (std::isalnum(c) || c == '+' || c == '-' || c == '.');
        }
        if (protocol)
            return false;
    }
    struct stat st {};
    if (::stat(libraryName.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return false;
    return true;
}

int CheckOutputWritable(const std::string& path) {
    struct stat st {};
    const bool existed = ::stat(path.c_str(), &st) == 0;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0)
        return AVERROR(errno);
    ::close(fd);
    if (!existed)
        ::unlink(path.c_str());
    return 0;
}
