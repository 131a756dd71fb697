#pragma once

// Damaged and hostile inputs, made by the tests from the clean fixtures: each writes one file and
// returns its path.

#include <cstdint>
#include <string>

namespace hardening {

// The first `bytes` bytes of `from`.
std::string WriteCut(const std::string& from, uint64_t bytes, const std::string& to);
// `size` bytes of a fixed pseudo-random sequence (the same bytes on every run).
std::string WriteRandom(uint64_t size, uint32_t seed, const std::string& to);
// The first `headBytes` of `from` followed by `garbageBytes` of fixed pseudo-random bytes.
std::string WriteHeadAndGarbage(const std::string& from, uint64_t headBytes, uint64_t garbageBytes,
                                const std::string& to);
// An MP4 cut before its index ("moov" atom), as a recording that never finished leaves it.
// Throws std::runtime_error when `mp4` keeps its index in front of the media data.
std::string WriteMp4WithoutIndex(const std::string& mp4, const std::string& to);
// The video packets of `from` (first video stream) one after another: an elementary stream with
// no audio at all (MPEG video gives a playable ".m1v"/".mpv" file this way).
std::string WriteVideoElementaryStream(const std::string& from, const std::string& to);
// A YUV4MPEG2 header announcing 16384x16384 pictures, then some bytes of a first picture.
std::string WriteHugeY4m(const std::string& to);
// A binary PGM header announcing 16384x16384, then some bytes of the picture.
std::string WriteHugePgm(const std::string& to);

// SHA-256 of a whole file, as hex; "" when it cannot be read or is no regular file.
std::string FileSha256(const std::string& path);

} // namespace hardening
