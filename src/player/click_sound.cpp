/*
 * Plays an in-memory WAV once on its own SDL audio device: Play loads it, queues every sample,
 * unpauses, and starts a thread that closes the device after the sound's length plus 100 ms, or
 * sooner once Finish sets cancel_. Finish, run by each Play and by the destructor, wakes and joins
 * that thread, then clears cancel_ for the next sound.
 */
#include "click_sound.h"

#include "sdl_audio_init.h"

#include <SDL2/SDL.h>

#include <chrono>

TClickSound::~TClickSound() {
    Finish();
}

void TClickSound::Finish() {
    {
        std::lock_guard lk(mutex_);
        cancel_ = true;
    }
    cond_.notify_all();
    if (player_.joinable())
        player_.join();
    std::lock_guard lk(mutex_);
    cancel_ = false;
}

int TClickSound::Played() const {
    std::lock_guard lk(mutex_);
    return played_;
}

bool TClickSound::Play(const std::vector<uint8_t>& wav) {
    Finish();
    if (wav.empty() || !InitSdlAudio())
        return false;
    SDL_AudioSpec wavFormat{};
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    SDL_RWops* rw = SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size()));
    // With freesrc 1, SDL_LoadWAV_RW frees rw itself.
    if (!rw || !SDL_LoadWAV_RW(rw, 1, &wavFormat, &buffer, &length)) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // No callback: the samples are pushed with SDL_QueueAudio instead.
    wavFormat.callback = nullptr;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wavFormat, nullptr, 0);
    if (device == 0) {
        SDL_FreeWAV(buffer);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_QueueAudio(device, buffer, length);
    SDL_FreeWAV(buffer);
    SDL_PauseAudioDevice(device, 0);
    const int bytesPerSecond = wavFormat.freq * wavFormat.channels *
                               static_cast<int>(SDL_AUDIO_BITSIZE(wavFormat.format) / 8);
    // 44100 Hz stereo 16-bit is 176400 bytes/s, so a 17640-byte sound waits 100 + 100 = 200 ms.
    const auto duration = std::chrono::milliseconds(
        bytesPerSecond > 0 ? static_cast<int64_t>(length) * 1000 / bytesPerSecond + 100 : 100);
    {
        std::lock_guard lk(mutex_);
        ++played_;
    }
    // The device closes when the sound has played (or when the next sound replaces it).
    player_ = std::thread([this, device, duration] {
        std::unique_lock lk(mutex_);
        cond_.wait_for(lk, duration, [this] { return cancel_; });
        lk.unlock();
        SDL_CloseAudioDevice(device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    });
    return true;
}
