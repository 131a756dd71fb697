// The player on real files: opening paused, playing and pausing, seeking, the end of the file,
// sound only with the waveform, subtitles, mute, stopping, and files that cannot be opened.

#include "fixtures.h"
#include "offscreen_surface.h"
#include "player.h"
#include "player_test_support.h"
#include "queue_dispatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace playertest;
using fixtures::Fixture;

namespace {

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseDummyAudio();
        // A first thread makes a thread checker start its own helper thread before the count.
        std::thread([] {}).join();
        threadsBefore_ = ThreadCount();
        player_ = std::make_unique<TVIVeziza>();
        player_->TriggerEventInMainThread = false;
        player_->OnState = [this](TCustomPlayer*, TPlayState s) {
            std::lock_guard lk(mutex_);
            states_.push_back(s);
        };
        player_->OnPosition = [this](TCustomPlayer*, int64_t pts) {
            std::lock_guard lk(mutex_);
            positions_.push_back(pts);
        };
        player_->OnFileOpen = [this](TCustomPlayer*, int64_t d, int w, int h, int&, int&) {
            duration_ = d;
            frameWidth_ = w;
            frameHeight_ = h;
        };
        ASSERT_TRUE(player_->LibrariesLoaded() || player_->LoadLibraries(""));
    }
    void TearDown() override {
        player_.reset();
        // Every thread of the player (and SDL's audio thread) has ended.
        EXPECT_TRUE(WaitUntil([this] { return ThreadCount() <= threadsBefore_; }, 2))
            << ThreadCount() << " threads, " << threadsBefore_ << " before";
    }
    bool SawState(TPlayState s) {
        std::lock_guard lk(mutex_);
        return std::find(states_.begin(), states_.end(), s) != states_.end();
    }
    std::vector<int64_t> Positions() {
        std::lock_guard lk(mutex_);
        return positions_;
    }

    TOffscreenSurface surface_{640, 480};
    std::unique_ptr<TVIVeziza> player_;
    std::mutex mutex_;
    std::vector<TPlayState> states_;
    std::vector<int64_t> positions_;
    std::atomic<int64_t> duration_{-2};
    int frameWidth_ = 0, frameHeight_ = 0;
    int threadsBefore_ = 0;
};

TEST_F(PlayerTest, OpenPausedShowsTheFirstPictureAndReportsTheDuration) {
    ASSERT_TRUE(player_->Open(fixtures::Path(Fixture::VcdPalDat), &surface_, true))
        << player_->LastErrMsg();
    EXPECT_NEAR(static_cast<double>(duration_.load()), 3.0e6, 0.1e6);
    EXPECT_EQ(frameWidth_, 352);
    EXPECT_EQ(frameHeight_, 288);
    ASSERT_TRUE(WaitUntil([&] { return player_->State() == psPause; }, 5));
    ASSERT_TRUE(WaitUntil([&] { return surface_.PicturesShown() >= 1; }, 5));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(surface_.PicturesShown(), 1) << "paused: only the first picture is shown";
    int64_t pts = 0;
    TBitmap* shot = player_->Snapshot(pts);
    ASSERT_EQ(shot->Width(), 352);
    EXPECT_FALSE(IsAllBlack(*shot));
    EXPECT_LT(pts, 100000);
    // Placed with its own ratio, centred in the 640 × 480 surface.
    const TSurfaceRect place = surface_.LastPlace();
    EXPECT_EQ(place.height, 480);
    EXPECT_EQ(place.x, (640 - place.width) / 2);
    // The start is announced; a pause event that follows before the event thread takes the play
    // event replaces it in the ring (a busy receiver gets the newest state).
    EXPECT_TRUE(SawState(psPlay) || SawState(psPause));
}

TEST_F(PlayerTest, PositionMovesOnlyWhilePlaying) {
    ASSERT_TRUE(player_->Open(fixtures::Path(Fixture::Long30sDat), &surface_, false));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    player_->Pause();
    EXPECT_EQ(player_->State(), psPause);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const int64_t paused = player_->CurrentPosition();
    EXPECT_GT(paused, 300000);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_LE(std::llabs(player_->CurrentPosition() - paused), 45000);
    const int shownWhilePaused = surface_.PicturesShown();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(surface_.PicturesShown(), shownWhilePaused);
    player_->Resume();
    EXPECT_EQ(player_->State(), psResume);
    const auto resumed = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitUntil([&] { return player_->CurrentPosition() > paused + 400000; }, 3));
    // Never faster than the clock.
    const auto elapsedUs = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now() - resumed)
                               .count();
    EXPECT_LT(player_->CurrentPosition(), paused + elapsedUs + 100000);
    EXPECT_TRUE(SawState(psPause));
    EXPECT_TRUE(SawState(psResume));
}

TEST_F(PlayerTest, ResumingBeforeTheFirstPictureIsShownPlaysOn) {
    // Opened paused and resumed at once: no picture is on screen yet to measure the pause from.
    ASSERT_TRUE(player_->Open(fixtures::Path(Fixture::Long30sDat), &surface_, true));
    player_->Resume();
    EXPECT_TRUE(WaitUntil([&] { return player_->CurrentPosition() > 1000000; }, 10))
        << "position " << player_->CurrentPosition();
}

TEST_F(PlayerTest, SeekToTheMiddleShowsAPictureNearTheTarget) {
    ASSERT_TRUE(player_->Open(fixtures::Path(Fixture::Long30sDat), &surface_, true));
    ASSERT_TRUE(WaitUntil([&] { return player_->State() == psPause; }, 5));
    player_->Seek(0, true, 15000000);
    ASSERT_TRUE(WaitUntil([&] { return !player_->Seeking(); }, 5));
    ASSERT_TRUE(WaitUntil(
        [&] {
            int64_t pts = 0;
            player_->Snapshot(pts);
            return pts > 10000000;
        },
        5));
    int64_t pts = 0;
    TBitmap* shot = player_->Snapshot(pts);
    EXPECT_FALSE(IsAllBlack(*shot));
    // A GOP of this file is 0.6 s; the demuxer lands on a key picture near the target.
    EXPECT_GE(pts, 15000000 - 600000);
    EXPECT_LE(pts, 15000000 + 1200000);
    EXPECT_NEAR(static_cast<double>(player_->CurrentPosition()), static_cast<double>(pts), 100000);
    // A seek beyond the end goes to the end: playing on ends at once.
    player_->Seek(0, true, 99000000);
    player_->Resume();
    EXPECT_TRUE(WaitUntil([&] { return SawState(psEnd); }, 3));
}

TEST_F(PlayerTest, TheEndOfTheFileReportsTheDurationOnceAndEndsInPsEnd) {
    ASSERT_TRUE(player_->Open(fixtures::Path(Fixture::VcdPalDat), &surface_, false));
    ASSERT_TRUE(WaitUntil([&] { return SawState(psEnd); }, 8));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(player_->State(), psEnd);
    EXPECT_TRUE(player_->Playing()) << "the pipeline stays open at the end";
    const std::vector<int64_t> pos = Positions();
    ASSERT_FALSE(pos.empty());
    EXPECT_EQ(pos.back(), duration_.load());
    EXPECT_EQ(std::count(pos.begin(), pos.end(), duration_.load()), 1);
    for (size_t i = 1; i + 1 < pos.size(); ++i)
        EXPECT_GT(std::llabs(pos[i] - pos[i - 1]), 10000)
            << "moves of 10 ms or less are not reported";
    player_->Stop(true);
    EXPECT_EQ(player_->State(), psStop);
}

TEST_F(PlayerTest, SoundOnlyPlaysWithTheWaveform) {
    ASSERT_TRUE(player_->Open(fixtures::Path(Fixture::Mp3Audio), &surface_, false));
    EXPECT_EQ(frameWidth_, -1);
    ASSERT_TRUE(WaitUntil([&] { return surface_.BitmapsShown() > 5; }, 5));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    TBitmap shown;
    ASSERT_TRUE(surface_.Capture(shown));
    // White bars on black: the wave of a tone crosses its centre lines.
    int white = 0, black = 0;
    for (int y = 0; y < shown.Height(); ++y)
        for (int x = 0; x < shown.Width(); ++x) {
            const uint8_t* p = shown.ScanLine(y) + x * 3;
            white += p[0] == 255 && p[1] == 255 && p[2] == 255;
            black += p[0] == 0 && p[1] == 0 && p[2] == 0;
        }
    EXPECT_GT(white, 640 * 2) << "the wave and the separator line";
    EXPECT_GT(black, 640 * 480 / 2);
    EXPECT_GT(player_->CurrentPosition(), 200000);
    int64_t pts = 0;
    EXPECT_EQ(player_->Snapshot(pts)->Width(), 0) << "no picture to snapshot without video";
    EXPECT_EQ(pts, -1);
}

TEST_F(PlayerTest, TheSpectrumDrawsAToneAsOneBrightRow) {
    player_->AudioShowMode = 2;
    ASSERT_TRUE(player_->Open(fixtures::Path(Fixture::WavAudio), &surface_, false));
    ASSERT_TRUE(WaitUntil([&] { return surface_.BitmapsShown() > 20; }, 5));
    TBitmap shown;
    ASSERT_TRUE(surface_.Capture(shown));
    // Column 10 was drawn from the tone: its brightest row stands out, most rows are dark.
    int brightest = 0, brightRow = -1, dark = 0;
    for (int y = 0; y < shown.Height(); ++y) {
        const uint8_t* p = shown.ScanLine(y) + 10 * 3;
        const int v = p[2];
        if (v > brightest) {
            brightest = v;
            brightRow = y;
        }
        dark += v < 40;
    }
    EXPECT_GT(brightest, 120);
    EXPECT_GT(dark, shown.Height() * 3 / 4);
    EXPECT_GT(brightRow, shown.Height() / 2) << "a low tone: near the bottom";
}

// A picture of the subtitled file about 1 s in ("First line" stands from 0.5 s to 1.5 s).
void PictureAtOneSecond(TVIVeziza& player, TOffscreenSurface& surface, bool subtitles,
                        TBitmap& copy) {
    if (!subtitles)
        player.WantedStream[AVMEDIA_TYPE_SUBTITLE] = 9; // no such stream: none is chosen
    EXPECT_TRUE(player.Open(fixtures::Path(Fixture::MkvTwoAudioSubs), &surface, false));
    EXPECT_TRUE(WaitUntil([&] { return player.CurrentPosition() >= 900000; }, 5));
    player.Pause();
    CopyBitmap(*player.Snapshot(), copy);
    player.Stop(true);
}

TEST_F(PlayerTest, SubtitlesAreBlendedWhereTheyStand) {
    TBitmap with, without;
    PictureAtOneSecond(*player_, surface_, true, with);
    PictureAtOneSecond(*player_, surface_, false, without);
    ASSERT_EQ(with.Width(), 320);
    ASSERT_EQ(without.Width(), 320);
    // The text stands at the bottom centre; the colour bars above it are the same picture.
    const double text = MeanDiff(with, without, 212, 238, 100, 220);
    const double bars = MeanDiff(with, without, 40, 70, 0, 320);
    EXPECT_GT(text, 8.0) << "no text where the subtitle stands";
    EXPECT_LT(bars, 3.0) << "the rest of the picture changed";
}

TEST_F(PlayerTest, TheHookDrawsIntoThePicturesAndARaisingHandlerLeavesOneUnchanged) {
    std::atomic<int> calls{0};
    player_->Hook = true;
    player_->OnHook = [&](TCustomPlayer*, TBitmap* bitmap, int64_t) {
        if (++calls == 1)
            throw std::runtime_error("the first picture is refused");
        bitmap->FillRect(0, 0, 40, 40, 0, 0, 255); // a red square at the top left
    };
    auto redCorner = [&] {
        const TBitmap* shot = player_->Snapshot();
        if (shot->Width() < 40)
            return false;
        const uint8_t* p = shot->ScanLine(20) + 20 * 3;
        return p[2] > 200 && p[1] < 60 && p[0] < 60;
    };
    ASSERT_TRUE(player_->Open(fixtures::Path(Fixture::VcdPalDat), &surface_, true));
    ASSERT_TRUE(WaitUntil([&] { return player_->State() == psPause; }, 5));
    ASSERT_TRUE(WaitUntil([&] { return player_->Stats().firstPictureMs >= 0; }, 5));
    EXPECT_FALSE(redCorner()) << "the raising handler's picture is shown as decoded";
    EXPECT_EQ(calls.load(), 2) << "opened paused: two pictures decoded";
    player_->Resume();
    EXPECT_TRUE(WaitUntil(redCorner, 5)) << "the next pictures carry the handler's drawing";
    player_->Stop(true); // the handler refers to this test's locals
}

TEST_F(PlayerTest, EventsReachTheMainThreadAndStopServesThemWhileWaiting) {
    TQueueDispatcher dispatcher; // made on this thread: this is the main thread
    SetMainThreadDispatcher(&dispatcher);
    player_->TriggerEventInMainThread = true;
    const std::thread::id main = std::this_thread::get_id();
    std::atomic<int> offMain{0};
    std::atomic<int> delivered{0};
    player_->OnPosition = [&](TCustomPlayer*, int64_t) {
        offMain += std::this_thread::get_id() != main;
        ++delivered;
    };
    player_->OnState = [&](TCustomPlayer*, TPlayState) {
        offMain += std::this_thread::get_id() != main;
        ++delivered;
    };
    ASSERT_TRUE(player_->Open(fixtures::Path(Fixture::VcdPalDat), &surface_, false));
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
    while (std::chrono::steady_clock::now() < until)
        dispatcher.WaitAndProcess(std::chrono::milliseconds(10));
    EXPECT_GT(delivered.load(), 5);
    // The event thread now waits for this thread to take its next event; Stop must keep serving
    // it, or it would never return.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    player_->Stop(true);
    EXPECT_EQ(player_->State(), psStop);
    EXPECT_EQ(offMain.load(), 0);
    SetMainThreadDispatcher(nullptr);
}

TEST_F(PlayerTest, MuteWritesSilence) {
    player_->SetMute(true);
    ASSERT_TRUE(player_->Open(fixtures::Path(Fixture::WavAudio), &surface_, false));
    ASSERT_TRUE(WaitUntil([&] { return player_->CurrentPosition() > 500000; }, 5));
    EXPECT_EQ(player_->Stats().audioPeak, 0);
    player_->SetMute(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_GT(player_->Stats().audioPeak, 1000);
}

TEST_F(PlayerTest, StopWhilePlayingJoinsEveryThread) {
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(player_->Open(fixtures::Path(Fixture::Mp4H264Aac), &surface_, false));
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + 100 * round));
        EXPECT_GT(ThreadCount(), threadsBefore_);
        // The sound device leaves the program's signals alone: SIGTERM still ends it.
        struct sigaction term {};
        ASSERT_EQ(::sigaction(SIGTERM, nullptr, &term), 0);
        EXPECT_EQ(term.sa_handler, SIG_DFL);
        player_->Stop(true);
        EXPECT_EQ(player_->State(), psStop);
        EXPECT_FALSE(player_->Playing());
        EXPECT_EQ(player_->CurrentPosition(), -1);
        EXPECT_TRUE(WaitUntil([&] { return ThreadCount() <= threadsBefore_; }, 2))
            << "round " << round;
    }
    // Open while another file plays stops the first one.
    ASSERT_TRUE(player_->Open(fixtures::Path(Fixture::VcdPalDat), &surface_, false));
    ASSERT_TRUE(player_->Open(fixtures::Path(Fixture::Mp3Audio), &surface_, false));
    EXPECT_NE(player_->FileName().find("audio.mp3"), std::string::npos);
}

TEST_F(PlayerTest, AFileThatCannotBeOpenedGivesItsReasonAndLeavesNoThread) {
    const std::string fifo =
        (std::filesystem::temp_directory_path() / ("kd_player_fifo_" + std::to_string(::getpid())))
            .string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string reason;
    } cases[] = {
        {fixtures::Path(Fixture::EmptyDat), "could not find codec parameters"},
        {"/nonexistent/kd/none.DAT", "No such file or directory"},
        {fifo, "not a regular file"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(player_->Open(c.path, &surface_, true));
        EXPECT_NE(player_->LastErrMsg().find(c.path), std::string::npos) << player_->LastErrMsg();
        EXPECT_NE(player_->LastErrMsg().find(c.reason), std::string::npos) << player_->LastErrMsg();
        EXPECT_FALSE(player_->Playing());
        EXPECT_EQ(ThreadCount(), threadsBefore_);
    }
    std::filesystem::remove(fifo);
}

} // namespace

TEST_F(PlayerTest, PlayDurationEndsPlaybackByItsEndAction) {
    // EndAction 1 stops at PlayStartTime + PlayDuration.
    player_->PlayDuration = 800000;
    ASSERT_TRUE(player_->Open(fixtures::Path(Fixture::Long30sDat), &surface_, false));
    EXPECT_TRUE(WaitUntil([&] { return SawState(psStop); }, 10));
    EXPECT_FALSE(player_->Playing());
    const std::vector<int64_t> stopped = Positions();
    ASSERT_FALSE(stopped.empty());
    EXPECT_GE(stopped.back(), 800000);
    EXPECT_LT(stopped.back(), 2000000);
    EXPECT_EQ(player_->PlayDuration, AV_NOPTS_VALUE) << "reset when the pipeline closed";

    // EndAction 2 goes back to the start and plays on.
    player_->PlayDuration = 800000;
    player_->EndAction = 2;
    ASSERT_TRUE(player_->Open(fixtures::Path(Fixture::Long30sDat), &surface_, false));
    EXPECT_TRUE(WaitUntil(
        [&] {
            const std::vector<int64_t> p = Positions();
            const auto end =
                std::find_if(p.begin(), p.end(), [](int64_t v) { return v >= 800000; });
            return end != p.end() &&
                   std::any_of(end, p.end(), [](int64_t v) { return v < 400000; });
        },
        10))
        << "the position never went back to the start";
    EXPECT_TRUE(player_->Playing());
    EXPECT_LT(player_->CurrentPosition(), 2000000);
    player_->Stop(true);
}

// Serves the first bytes of a file over TCP on 127.0.0.1 and then sends nothing more, keeping
// the connection open: the reader waits inside a read.
class StalledServer {
public:
    StalledServer(const std::string& file, size_t bytes) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        port_ = ntohs(addr.sin_port);
        std::ifstream in(file, std::ios::binary);
        data_.resize(bytes);
        in.read(data_.data(), static_cast<std::streamsize>(bytes));
        data_.resize(static_cast<size_t>(in.gcount()));
        thread_ = std::thread([this] {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0)
                return;
            for (size_t sent = 0; sent < data_.size();) {
                const ssize_t n =
                    ::send(fd, data_.data() + sent, data_.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<size_t>(n);
            }
            std::unique_lock lk(mutex_);
            done_.wait(lk, [this] { return finished_; });
            ::close(fd);
        });
    }
    ~StalledServer() {
        {
            std::lock_guard lk(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        ::shutdown(listener_, SHUT_RDWR); // an accept that never came ends too
        if (thread_.joinable())
            thread_.join();
        ::close(listener_);
    }
    std::string Url() const { return "tcp://127.0.0.1:" + std::to_string(port_); }
    bool Listening() const { return port_ != 0; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::vector<char> data_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
};

TEST_F(PlayerTest, StopReturnsWhileTheReaderWaitsInsideARead) {
    // About 9 s of the 30-s file: more than the opening examines (5 s), less than the reader
    // keeps queued, so it soon waits for bytes that never come.
    StalledServer server(fixtures::Path(Fixture::Long30sDat), 1600 * 1024);
    ASSERT_TRUE(server.Listening());
    ASSERT_TRUE(player_->Open(server.Url(), &surface_, false)) << player_->LastErrMsg();
    // The bytes served run out; the reader then waits for more that never come.
    EXPECT_TRUE(WaitUntil([&] { return player_->CurrentPosition() > 0; }, 10));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto start = std::chrono::steady_clock::now();
    player_->Stop(true);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(player_->State(), psStop);
    EXPECT_TRUE(WaitUntil([&] { return ThreadCount() <= threadsBefore_ + 1; }, 2))
        << "only the server's thread is left";
}

TEST_F(PlayerTest, ANetworkSourceThatSendsNothingFailsToOpenInItsTime) {
    // Open waits for the opening on the calling (GUI) thread: a server that accepts and then
    // stays silent must not hold it for ever.
    StalledServer server(fixtures::Path(Fixture::Long30sDat), 0);
    ASSERT_TRUE(server.Listening());
    player_->OpenTimeoutMs = 1000;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(player_->Open(server.Url(), &surface_, true));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_EQ(player_->LastErrMsg(), server.Url() + ": not opened within 1 s");
    EXPECT_EQ(player_->State(), psStop);
    EXPECT_TRUE(WaitUntil([&] { return ThreadCount() <= threadsBefore_ + 1; }, 2))
        << "only the server's thread is left";
}
