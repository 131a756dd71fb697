// Audio decoding into the device's format, the correction against the master clock, the SDL
// callback, and the clocks.

#include "ff_logger.h"
#include "pipeline.h"
#include "str_format.h"

extern "C" {
#include <libavutil/time.h>
}

#include <cmath>
#include <cstring>

namespace {
// The silent block FillAudio plays when AudioDecodeFrame has nothing, so each callback still fills
// the device buffer.
constexpr int kSilenceBytes = 1024;
}

// Returns the byte count of one frame converted to interleaved 16-bit in audioBuf, or -1 when
// paused, aborted or no packet is queued right now. Each pass tries receive, then resends the
// pending audioPkt, then takes a new packet.
int TPipeline::AudioDecodeFrame() {
    AVCodecContext* dec = audioDec.get();
    const int bytesPerFrame = 2 * audioChannels;
    for (;;) {
        if (paused || audioq.Aborted())
            return -1;
        const int err = avcodec_receive_frame(dec, audioFrame.get());
        if (err == 0) {
            AVFrame* f = audioFrame.get();
            // A margin of 256 sample frames: an estimate of 1024 with 2 channels asks (1024 + 256)
            // × 4 = 5120 bytes.
            const int outSamples = swr_get_out_samples(swr.get(), f->nb_samples) + 256;
            const size_t need = static_cast<size_t>(outSamples) * bytesPerFrame;
            if (audioBuf.size() < need)
                audioBuf.resize(need);
            uint8_t* out[1] = {audioBuf.data()};
            const int got =
                swr_convert(swr.get(), out, outSamples,
                            const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
            const int64_t pts = f->best_effort_timestamp;
            av_frame_unref(f);
            if (got < 0) {
                player->ReportError(StrFormat("Cannot convert %s sample format to %s sample format",
                                              av_get_sample_fmt_name(dec->sample_fmt),
                                              av_get_sample_fmt_name(AV_SAMPLE_FMT_S16)),
                                    false);
                continue;
            }
            if (got == 0)
                continue;
            if (pts != AV_NOPTS_VALUE)
                audioClock = static_cast<double>(pts) * av_q2d(audioSt->time_base);
            const int bytes = got * bytesPerFrame;
            // The clock ends after these samples: pts 90000 at 1/90000 sets 1.0 s, and 1024
            // samples at 48000 Hz add 0.0213 s.
            audioClock = audioClock.load() + static_cast<double>(got) / audioRate;
            return bytes;
        }
        if (err != AVERROR(EAGAIN) && err != AVERROR_EOF) {
            LogComponent(player, llInfo, "avcodec_decode_audio2() failed");
            audioPktSent = true; // drop the rest of that packet
        }
        // On EAGAIN the decoder is full: audioPktSent stays false, so the next pass receives first
        // and retries the packet.
        if (!audioPktSent && audioPkt.packet) {
            const int sent = avcodec_send_packet(dec, audioPkt.packet.get());
            if (sent != AVERROR(EAGAIN)) {
                audioPktSent = true;
                if (sent < 0 && sent != AVERROR_EOF)
                    LogComponent(player, llInfo, "avcodec_decode_audio2() failed");
            }
            continue;
        }
        TQueuedPacket item;
        if (audioq.Get(item, false) <= 0)
            return -1;
        // The flush marker drops the decoder's buffered state and any half-sent packet.
        if (item.flush) {
            avcodec_flush_buffers(dec);
            audioPkt = TQueuedPacket{};
            audioPktSent = true;
            continue;
        }
        audioPkt = std::move(item);
        audioPktSent = false;
        if (audioPkt.packet->pts != AV_NOPTS_VALUE)
            audioClock = static_cast<double>(audioPkt.packet->pts) * av_q2d(audioSt->time_base);
    }
}

// Returns how many bytes of audioBuf to play; only when audio is not the master clock, after the
// average is primed and above audioDiffThreshold, does this differ from size.
int TPipeline::SynchronizeAudio(int size) {
    const bool correct = (avSyncType == 1 && videoStream >= 0) || avSyncType == 2;
    if (!correct)
        return size;
    const int n = 2 * audioChannels;
    const double diff = AudioClock() - MasterClock();
    // A lead of kNoSyncThreshold or more counts as a jump, not drift: the average restarts.
    if (diff >= kNoSyncThreshold) {
        audioDiffAvgCount = 0;
        audioDiffCum = 0;
        return size;
    }
    // Each difference weighs 1 and older ones decay by audioDiffAvgCoef; times (1 - coef) below,
    // it becomes a weighted average.
    audioDiffCum = diff + audioDiffAvgCoef * audioDiffCum;
    if (audioDiffAvgCount < kAudioDiffAvgCount) {
        ++audioDiffAvgCount;
        return size;
    }
    const double avg = audioDiffCum * (1.0 - audioDiffAvgCoef);
    if (std::fabs(avg) < audioDiffThreshold)
        return size;
    // Adds or removes diff seconds of sample frames within ±10%: at 48000 Hz stereo, diff -0.01 s
    // and size 4096 (1024 frames), 4096 - 480 × 4 = 2176 is clamped to 921 × 4 = 3684.
    int wanted = size + static_cast<int>(std::lround(diff * audioRate)) * n;
    const int samples = size / n;
    const int minSize = samples * 90 / 100 * n;
    const int maxSize = samples * 110 / 100 * n;
    wanted = std::clamp(wanted, minSize, maxSize);
    if (wanted > size) {
        if (audioBuf.size() < static_cast<size_t>(wanted))
            audioBuf.resize(static_cast<size_t>(wanted));
        // Repeat the last sample frame.
        const uint8_t* last = audioBuf.data() + size - n;
        for (int at = size; at + n <= wanted; at += n)
            std::memcpy(audioBuf.data() + at, last, static_cast<size_t>(n));
    }
    return wanted;
}

void TPipeline::AudioCallback(void* opaque, Uint8* stream, int len) {
    static_cast<TPipeline*>(opaque)->FillAudio(stream, len);
}

// Fills len bytes from audioBuf, refilling it by decode and sync correction whenever it is used
// up, then updates audioPeak and the snapshot AudioClock extrapolates from.
void TPipeline::FillAudio(Uint8* stream, int len) {
    const int64_t callbackTime = av_gettime_relative();
    // Zeroed first because SDL_MixAudioFormat mixes onto what is there; muted, it stays silent.
    std::memset(stream, 0, static_cast<size_t>(len));
    Uint8* const out = stream;
    const int outLen = len;
    const int bytesPerSec = audioRate * 2 * audioChannels;
    while (len > 0) {
        if (audioBufIndex >= audioBufSize) {
            const int decoded = AudioDecodeFrame();
            if (audioq.Aborted())
                break;
            if (decoded < 0) {
                if (audioBuf.size() < static_cast<size_t>(kSilenceBytes))
                    audioBuf.resize(kSilenceBytes);
                std::memset(audioBuf.data(), 0, kSilenceBytes);
                audioBufSize = kSilenceBytes;
            } else {
                // Samples go into the ring sampleArray before any stretching, split at the wrap:
                // index 131000 with 200 samples puts 72 at the end, 128 at the start, leaving 128.
                if (showMode != 0) {
                    std::lock_guard lk(sampleMutex);
                    const auto* samples = reinterpret_cast<const int16_t*>(audioBuf.data());
                    int count = decoded / 2;
                    int at = 0;
                    while (count > 0) {
                        const int chunk = std::min(count, kSampleArraySize - sampleArrayIndex);
                        std::memcpy(sampleArray.data() + sampleArrayIndex, samples + at,
                                    static_cast<size_t>(chunk) * 2);
                        at += chunk;
                        count -= chunk;
                        sampleArrayIndex = (sampleArrayIndex + chunk) % kSampleArraySize;
                    }
                }
                audioBufSize = SynchronizeAudio(decoded);
            }
            audioBufIndex = 0;
        }
        const int chunk = std::min(len, audioBufSize - audioBufIndex);
        if (!player->Mute())
            SDL_MixAudioFormat(stream, audioBuf.data() + audioBufIndex, AUDIO_S16SYS,
                               static_cast<Uint32>(chunk), player->AudioVolume());
        stream += chunk;
        len -= chunk;
        audioBufIndex += chunk;
    }
    int peak = audioPeak.load();
    const auto* samples = reinterpret_cast<const int16_t*>(out);
    for (int i = 0; i < outLen / 2; ++i)
        peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    audioPeak = peak;
    // What the device plays at callbackTime: the clock less what is still in our buffer and in
    // the device's own buffer.
    if (bytesPerSec > 0) {
        // 4096 bytes left in audioBuf plus an 8192-byte device buffer at 192000 bytes/s put the
        // heard audio 0.064 s behind audioClock.
        const double unplayed = static_cast<double>(audioBufSize - audioBufIndex + audioHwBufSize);
        audioClockAtCallback = audioClock.load() - unplayed / bytesPerSec;
    }
    audioCallbackTime = callbackTime;
}

double TPipeline::AudioClock() const {
    if (audioStream < 0 || audioRate <= 0)
        return audioClock.load();
    const int64_t at = audioCallbackTime.load();
    double clock = audioClockAtCallback.load();
    if (at != 0 && !paused) {
        // Between callbacks the device keeps playing: the clock moves on, but never further than
        // one device buffer.
        const double elapsed = static_cast<double>(av_gettime_relative() - at) / 1000000.0;
        // An 8192-byte device buffer of 48 kHz stereo caps the advance at about 0.043 s.
        const double limit = static_cast<double>(audioHwBufSize) / (audioRate * 2 * audioChannels);
        clock += std::min(elapsed, limit);
    }
    return clock;
}

double TPipeline::VideoClock() const {
    if (paused)
        return videoCurrentPts.load();
    const double drift = videoCurrentPtsDrift.load();
    if (drift != 0)
        return drift + NowSeconds();
    return static_cast<double>(fileStartTime) / 1000000.0;
}

double TPipeline::ExternalClock() const {
    return externalClock + static_cast<double>(av_gettime_relative() - externalClockTime) * 1e-6;
}

// avSyncType 0 follows audio and 1 video, each falling back to the other when its stream is
// absent; other values use the external clock.
double TPipeline::MasterClock() const {
    switch (avSyncType) {
    case 0:
        return audioStream >= 0 ? AudioClock() : VideoClock();
    case 1:
        return videoStream >= 0 ? VideoClock() : AudioClock();
    default:
        return ExternalClock();
    }
}
