#pragma once

// A short sound (a WAV in memory) played once through SDL2 without waiting for it. A new Play
// ends the previous sound; the destructor waits for the device to close.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class TClickSound {
public:
    TClickSound() = default;
    ~TClickSound();
    TClickSound(const TClickSound&) = delete;
    TClickSound& operator=(const TClickSound&) = delete;

    // False when the WAV cannot be read or no audio device opens.
    bool Play(const std::vector<uint8_t>& wav);
    // How many sounds were handed to a device so far.
    int Played() const;

private:
    void Finish();

    mutable std::mutex mutex_;
    std::condition_variable cond_;
    bool cancel_ = false; // guarded by mutex_
    int played_ = 0;      // guarded by mutex_
    std::thread player_;
};
