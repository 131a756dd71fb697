/*
 * Rewrites user file names into names the libraries open as plain files, and back again. A stored
 * "unicode:utf8:" prefix is stripped. A name is sent with "file:" in front when the part before
 * its first ':' is made only of letters, digits and "+-._" but is not in the pass-through scheme
 * list. ToLibraryFileName and FromLibraryFileName both rely on NeedsUnicodeName, so a round trip
 * gives back the user's name. The registration flag is only a process-wide atomic record.
 */
#include "file_names.h"

#include <atomic>
#include <cstring>

const char* const kUnicodePrefix = "unicode:utf8:";

namespace {

// URL schemes handed to the libraries as they are.
constexpr const char* kPassThroughSchemes =
    ":unicode:stream:gopher:http:https:pipe:rtp:tcp:udp:file:rtmp:rtsp:crypto:data:";

std::atomic<bool> g_registered{false};

bool HasUnicodePrefix(const std::string& name) {
    const size_t n = std::strlen(kUnicodePrefix);
    // The name must be strictly longer than the prefix, so the bare prefix on its own does not
    // count as prefixed.
    return name.size() > n && name.compare(0, n, kUnicodePrefix) == 0;
}

// True when the library would read the part before the first ':' as a protocol name.
bool LooksLikeScheme(const std::string& name, size_t colon) {
    if (colon == 0)
        return false;
    for (size_t i = 0; i < colon; ++i) {
        const char c = name[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

bool NeedsUnicodeName(const std::string& name) {
    if (HasUnicodePrefix(name))
        return true;
    const size_t colon = name.find(':');
    if (colon == std::string::npos || !LooksLikeScheme(name, colon))
        return false;
    std::string scheme(1, ':');
    scheme.append(name, 0, colon).append(1, ':');
    return std::strstr(kPassThroughSchemes, scheme.c_str()) == nullptr;
}

std::string ToLibraryFileName(const std::string& name) {
    // The stripped name may itself need the "file:" prefix, e.g. "unicode:utf8:a:b.avi" becomes
    // "a:b.avi" and then "file:a:b.avi".
    if (HasUnicodePrefix(name))
        return ToLibraryFileName(name.substr(std::strlen(kUnicodePrefix)));
    if (NeedsUnicodeName(name))
        return "file:" + name;
    return name;
}

std::string FromLibraryFileName(const std::string& libraryName) {
    if (HasUnicodePrefix(libraryName))
        return libraryName.substr(std::strlen(kUnicodePrefix));
    // "file:" is removed only when the remainder would have needed the rewrite, so a user's own
    // "file:/x" stays as it is because "/x" has no ':' at all.
    if (libraryName.compare(0, 5, "file:") == 0) {
        const std::string rest = libraryName.substr(5);
        if (NeedsUnicodeName(rest))
            return rest;
    }
    return libraryName;
}

void RegisterUnicodeProtocol() {
    g_registered.store(true);
}

bool UnicodeProtocolRegistered() {
    return g_registered.load();
}
