#include "temporary_output.h"

extern "C" {
#include <libavutil/error.h>
}

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string TemporaryOutputName(const std::string& finalName) {
    return finalName + kTemporaryOutputMarker;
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
