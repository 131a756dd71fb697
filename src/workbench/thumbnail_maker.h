#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A small first picture of a source file for its row of the list.
struct TThumbnail {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Rgb; // 24-bit RGB, rows of Width × 3 bytes, top to bottom
    bool AudioOnly = false;   // the file has sound but no picture
    bool Failed = false;      // no picture could be decoded
    std::string SourceFile;   // the file it was made of
};

// Decodes the first picture of `file` scaled to fit `maxWidth` × `maxHeight` (aspect kept).
TThumbnail MakeThumbnail(const std::string& file, int maxWidth, int maxHeight);

// Makes thumbnails one after another on a thread of its own, so that adding files never waits
// for a decoder. Each result goes to `done` on that thread, with the key it was asked under; the
// window hands it over to its own thread. Requests not yet made when the maker is destroyed or
// cancelled are dropped.
class TThumbnailMaker {
public:
    using TDone = std::function<void(uint64_t key, const TThumbnail& thumbnail)>;

    TThumbnailMaker(TDone done, int maxWidth, int maxHeight);
    ~TThumbnailMaker();
    TThumbnailMaker(const TThumbnailMaker&) = delete;
    TThumbnailMaker& operator=(const TThumbnailMaker&) = delete;

    void Request(uint64_t key, const std::string& file);
    void CancelAll();

private:
    void Run();

    TDone done_;
    const int maxWidth_;
    const int maxHeight_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<uint64_t, std::string>> queue_;
    bool quit_ = false;
    std::thread thread_;
};
