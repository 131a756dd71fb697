/*
 * Builds damaged media sources for the hardening tests by cutting files, padding them with seeded
 * noise, dropping the MP4 index, extracting a bare video stream, or writing headers that declare
 * huge pictures. It also hashes files with SHA-256 so a test can show that a source was left
 * unchanged. Each writer returns the path it wrote, and failures to read or write throw
 * std::runtime_error. The noise uses fixed seeds, so the same call writes the same bytes on every
 * run.
 */
#include "bad_media.h"

#include "av_ptr.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/sha.h>
}

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

namespace hardening {

namespace {

std::vector<char> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    // Reads the whole file in binary mode, so no newline translation alters the copy.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const char* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
    // The stream state is checked after the write, so a failed open and a short write both throw.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::vector<char> Noise(uint64_t size, uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<char> bytes(size);
    // Keeps the low 8 bits of each 32-bit draw. The same seed and size give the same bytes on
    // every run.
    for (char& b : bytes)
        b = static_cast<char>(gen() & 0xff);
    return bytes;
}

uint32_t BigEndian32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (uint32_t{u[0]} << 24) | (uint32_t{u[1]} << 16) | (uint32_t{u[2]} << 8) | u[3];
}

std::string WriteWithHeader(const std::string& header, const std::string& to) {
    std::vector<char> bytes(header.begin(), header.end());
    const std::vector<char> picture = Noise(300000, 16384);
    bytes.insert(bytes.end(), picture.begin(), picture.end());
    WriteAll(to, bytes.data(), bytes.size());
    return to;
}

} // namespace

std::string WriteCut(const std::string& from, uint64_t bytes, const std::string& to) {
    const std::vector<char> all = ReadAll(from);
    // Clamped to the file's size, so asking for more bytes than it holds copies the whole file.
    WriteAll(to, all.data(), std::min<uint64_t>(bytes, all.size()));
    return to;
}

std::string WriteRandom(uint64_t size, uint32_t seed, const std::string& to) {
    const std::vector<char> bytes = Noise(size, seed);
    WriteAll(to, bytes.data(), bytes.size());
    return to;
}

std::string WriteHeadAndGarbage(const std::string& from, uint64_t headBytes, uint64_t garbageBytes,
                                const std::string& to) {
    std::vector<char> bytes = ReadAll(from);
    bytes.resize(std::min<uint64_t>(headBytes, bytes.size()));
    const std::vector<char> garbage = Noise(garbageBytes, 4242);
    bytes.insert(bytes.end(), garbage.begin(), garbage.end());
    WriteAll(to, bytes.data(), bytes.size());
    return to;
}

std::string WriteMp4WithoutIndex(const std::string& mp4, const std::string& to) {
    const std::vector<char> all = ReadAll(mp4);
    bool mediaSeen = false;
    // Walks the top-level boxes. Each begins with a 4-byte big-endian size and a 4-byte type, and
    // the size counts those 8 bytes. Example: a 32-byte ftyp, an mdat of 1000 bytes at offset 32,
    // and moov at 1032 give 1032 bytes written, which keeps the media data but drops its index.
    for (size_t at = 0; at + 8 <= all.size();) {
        const uint32_t size = BigEndian32(&all[at]);
        const std::string type(&all[at + 4], 4);
        if (type == "moov") {
            // A moov that comes before any mdat would leave no media once the file is cut, so such
            // a file is refused.
            if (!mediaSeen)
                throw std::runtime_error(mp4 + " keeps its index in front");
            WriteAll(to, all.data(), at);
            return to;
        }
        if (type == "mdat")
            mediaSeen = true;
        if (size < 8)
            break; // 64-bit or to-the-end sizes: not what our fixtures write
        at += size;
    }
    throw std::runtime_error(mp4 + " has no index atom");
}

std::string WriteVideoElementaryStream(const std::string& from, const std::string& to) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, from.c_str(), nullptr, nullptr) < 0)
        throw std::runtime_error("cannot open " + from);
    avp::InputFormatPtr in(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0)
        throw std::runtime_error("no stream information in " + from);
    const int video = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0)
        throw std::runtime_error("no video in " + from);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    avp::PacketPtr packet(av_packet_alloc());
    // Copies only the payloads of the chosen video stream, with no container around them. Each
    // packet is unreferenced before the next read fills it.
    while (av_read_frame(raw, packet.get()) >= 0) {
        if (packet->stream_index == video)
            out.write(reinterpret_cast<const char*>(packet->data), packet->size);
        av_packet_unref(packet.get());
    }
    // Checked once after the loop; a failed write stays in the stream state, so any failure shows
    // up here.
    if (!out)
        throw std::runtime_error("cannot write " + to);
    return to;
}

std::string WriteHugeY4m(const std::string& to) {
    // Declares a 16384x16384 4:2:0 frame, which needs 16384*16384*1.5 = 402,653,184 bytes, but
    // only 300,000 noise bytes follow.
    return WriteWithHeader("YUV4MPEG2 W16384 H16384 F25:1 Ip A1:1 C420jpeg\nFRAME\n", to);
}

std::string WriteHugePgm(const std::string& to) {
    // An 8-bit PGM of this size needs 268,435,456 bytes of pixels, but only 300,000 follow.
    return WriteWithHeader("P5\n16384 16384\n255\n", to);
}

std::string FileSha256(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return ""; // a pipe would block the read
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "";
    std::unique_ptr<AVSHA, decltype(&av_free)> sha(av_sha_alloc(), &av_free);
    av_sha_init(sha.get(), 256);
    // Reads in 64 KiB chunks; gcount gives the byte count of the last, partial read.
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        av_sha_update(sha.get(), reinterpret_cast<const uint8_t*>(buffer.data()),
                      static_cast<size_t>(in.gcount()));
    }
    uint8_t digest[32];
    av_sha_final(sha.get(), digest);
    std::string hex;
    char two[3];
    // Each of the 32 digest bytes becomes two lowercase hex digits, giving a 64-character string.
    // An empty result marks a file that was not hashed.
    for (uint8_t b : digest) {
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    return hex;
}

} // namespace hardening
