/*
 * Plays a file into an offscreen surface and reports what happens as lines of text. It parses the
 * options, opens the file, sizes the surface from the open event, and polls the player every 5 ms
 * until the playing time reaches --for or playback ends. Player and logger events are delivered
 * off the main thread (TriggerEventInMainThread is false), so every printed line goes through one
 * mutex-guarded printer. Afterwards it can write a snapshot of the picture on display, then stops
 * the player and can print frame and sync statistics.
 */
#include "cli_verbs.h"

#include "ff_logger.h"
#include "offscreen_surface.h"
#include "player.h"
#include "snapshot_writer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

// kaleondat-cli play FILE [--seek SECONDS] [--for SECONDS] [--snapshot OUT] [--mute] [--stats]
// Plays FILE into an offscreen surface with sound through SDL2 (SDL_AUDIODRIVER is honoured, so
// tests and benchmarks use the dummy driver), prints the state and position events as lines, and
// stops after --for seconds of playing or at the end of the file. --render converts every picture
// shown into a bitmap, as painting a window would (for benchmarks).
namespace {

void Usage() {
    std::fprintf(stderr, "usage: kaleondat-cli play FILE [--seek SECONDS] [--for SECONDS] "
                         "[--snapshot OUT.bmp|.jpg|.gif|.png] [--mute] [--stats]\n");
}

// Only a whole, finite number from zero up is accepted: "1.5" gives 1.5, while "", "1.5s", "-2",
// "inf" and "nan" are refused.
bool ParseSeconds(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(out) && out >= 0;
}

// Nearest-rank percentile, taken on a sorted copy. With 10 values and p 0.95, ceil(9.5) is 10,
// giving index 9, the largest value. An empty list gives 0.
double Percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t at = static_cast<size_t>(std::ceil(p * static_cast<double>(values.size()))) - 1;
    return values[std::min(at, values.size() - 1)];
}

} // namespace

int RunPlayVerb(int argc, char** argv) {
    std::string file;
    double seekSec = -1, forSec = -1;
    std::string snapshot;
    bool mute = false, stats = false, render = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option whose value is missing falls through to the last branch and gives a usage
        // error, because it begins with '-'.
        const bool hasValue = i + 1 < argc;
        if (a == "--seek" && hasValue) {
            if (!ParseSeconds(argv[++i], seekSec))
                return Usage(), 2;
        } else if (a == "--for" && hasValue) {
            if (!ParseSeconds(argv[++i], forSec))
                return Usage(), 2;
        } else if (a == "--snapshot" && hasValue) {
            snapshot = argv[++i];
        } else if (a == "--mute") {
            mute = true;
        } else if (a == "--stats") {
            stats = true;
        } else if (a == "--render") {
            render = true;
        } else if (file.empty() && (a.empty() || a[0] != '-')) {
            file = a;
        } else {
            Usage();
            return 2;
        }
    }
    TSnapshotType snapshotType = TSnapshotType::Bmp;
    // A file is required, and a snapshot path must have an extension that SnapshotTypeFromPath
    // recognises, which also picks the writer's type.
    if (file.empty() || (!snapshot.empty() && !SnapshotTypeFromPath(snapshot, snapshotType))) {
        Usage();
        return 2;
    }

    std::mutex printMutex;
    // Flushes after each line so a reading process sees the events as they happen, in the order
    // the lock grants.
    auto print = [&printMutex](const std::string& line) {
        std::lock_guard lk(printMutex);
        std::fputs(line.c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    };
    TFFLogger* logger = TFFLogger::DefaultLogger();
    logger->TriggerEventInMainThread = false;
    logger->OnLog = [&printMutex](const TFFBaseComponent*, uint32_t, TLogLevel level,
                                  const std::string& message) {
        // Messages ranked above llError in the level order are dropped; the rest go to standard
        // error under the same lock as the event lines.
        if (level > llError)
            return;
        std::lock_guard lk(printMutex);
        std::fprintf(stderr, "%s\n", message.c_str());
    };

    TOffscreenSurface surface(0, 0);
    surface.SetRendering(render);
    TVIVeziza player;
    player.TriggerEventInMainThread = false;
    player.SetMute(mute);
    std::atomic<TPlayState> lastState{psStop};
    std::atomic<bool> sawState{false};
    player.OnState = [&](TCustomPlayer*, TPlayState state) {
        lastState = state;
        sawState = true;
        print(std::string("state ") + PlayStateName(state));
    };
    player.OnPosition = [&](TCustomPlayer*, int64_t pts) {
        print("position us=" + std::to_string(pts));
    };
    // The surface takes the picture size, or 640x480 when the reported width or height is not
    // positive.
    player.OnFileOpen = [&](TCustomPlayer*, int64_t duration, int w, int h, int& sw, int& sh) {
        print("open duration_us=" + std::to_string(duration) + " width=" + std::to_string(w) +
              " height=" + std::to_string(h));
        if (w > 0 && h > 0) {
            sw = w;
            sh = h;
        } else {
            sw = 640;
            sh = 480;
        }
        surface.SetSize(sw, sh);
    };
    // Libraries are loaded only when the player does not already have them.
    if (!player.LibrariesLoaded() && !player.LoadLibraries("")) {
        std::fprintf(stderr, "%s\n", player.LastErrMsg().c_str());
        return 1;
    }
    const bool seeking = seekSec >= 0;
    if (!player.Open(file, &surface, seeking)) {
        std::fprintf(stderr, "%s\n", player.LastErrMsg().c_str());
        return 1;
    }
    using Clock = std::chrono::steady_clock;
    auto waitFor = [&](auto pred, double seconds) {
        const auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (!pred() && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return pred();
    };
    // Waits up to 10 seconds for a pause or stop state, then seeks in microseconds (2.5 s becomes
    // 2500000) and resumes.
    if (seeking) {
        waitFor([&] { return player.State() == psPause || player.State() == psStop; }, 10);
        player.Seek(0, true, static_cast<int64_t>(std::llround(seekSec * 1000000.0)));
        player.Resume();
    }
    // Playing time: counted while the player plays, until --for or the end of the file.
    double played = 0;
    auto last = Clock::now();
    // Time is added only while the state is play or resume, so a pause does not use up --for: with
    // --for 3 and a 1-second pause, the loop ends after about 4 seconds of wall time.
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto now = Clock::now();
        const TPlayState s = player.State();
        if (s == psPlay || s == psResume)
            played += std::chrono::duration<double>(now - last).count();
        last = now;
        if (s == psEnd || s == psStop || !player.Playing())
            break;
        if (forSec >= 0 && played >= forSec)
            break;
    }
    int rc = 0;
    if (!snapshot.empty()) {
        TBitmap* bmp = player.Snapshot();
        std::string error;
        // An empty bitmap counts as no picture; with no error text from the writer, the message
        // says so.
        if (!bmp || bmp->Width() <= 0 || !WriteSnapshot(*bmp, snapshot, snapshotType, &error)) {
            std::fprintf(stderr, "snapshot: %s\n",
                         error.empty() ? "no picture on display" : error.c_str());
            rc = 1;
        } else {
            print("snapshot " + snapshot);
        }
    }
    // The statistics are read after the stop, so they cover the whole session.
    player.Stop(true);
    if (stats) {
        const TPlayerStats st = player.Stats();
        const double p95 = Percentile(st.avDiffMs, 0.95);
        const double mx =
            st.avDiffMs.empty() ? 0 : *std::max_element(st.avDiffMs.begin(), st.avDiffMs.end());
        char line[256];
        std::snprintf(line, sizeof line,
                      "stats shown=%d dropped=%d first_picture_ms=%.1f seek_ms=%.1f "
                      "av_sync_p95_ms=%.1f av_sync_max_ms=%.1f",
                      st.shown, st.dropped, st.firstPictureMs, st.seekMs, p95, mx);
        print(line);
    }
    // The default logger outlives this function, and clearing the handler drops its reference to
    // the local mutex.
    logger->OnLog = nullptr;
    return rc;
}
