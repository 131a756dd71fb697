#pragma once

// An output that is a plain file is written under a temporary name beside its final one and
// renamed when the job ends normally (or is stopped by the user: a stopped output is finished
// properly), so that no half-written file ever sits under the final name: not while the job
// runs, not after a failure, not after the process was killed. Pipes, devices and network
// addresses are written directly.

#include <string>

// The marker that makes a final name a temporary one ("movie.avi" -> "movie.avi.kdpart"). The
// naming rules count a name as taken when its temporary file exists too.
inline constexpr const char* kTemporaryOutputMarker = ".kdpart";

// A name whose last part would grow past 255 bytes is shortened (its start and a hash of it).
std::string TemporaryOutputName(const std::string& finalName);

// True for a name the library would open as a local file that is, or will be, a regular file:
// no protocol prefix ("rtp://", "pipe:", "unicode:utf8:"), not "-", not an existing device,
// pipe or directory.
bool IsPlainOutputFile(const std::string& libraryName);

// Whether a file could be written at `path` now, without changing anything there: 0, or a
// negative library error code (AVERROR of the errno). A file that did not exist is not left.
int CheckOutputWritable(const std::string& path);
